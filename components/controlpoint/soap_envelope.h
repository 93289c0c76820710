// SOAP 1.1 envelopes of UPnP actions: the request we send and the answer we
// read. The answer is read leniently: its text is repaired first
// (xml_text_repair.h), so a bad byte in one argument costs that character
// only; an envelope that is not well-formed for other reasons, a fault, or
// an answer to another action is refused. Thread-safe: no state.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kv::controlpoint {

// One action: its name and in-arguments in order.
struct SoapAction {
  using Value = std::variant<std::string, uint32_t>;
  std::string name;
  std::vector<std::pair<std::string, Value>> arguments;
};

// The request body for the action of service_type (all texts UTF-8).
std::string SoapRequestBody(const std::string& service_type, const SoapAction& action);

// The SOAPAction header's value: "service_type#action", quoted.
std::string SoapActionHeader(const std::string& service_type, const std::string& action);

struct SoapAnswer {
  enum class Status { kOk, kFault, kMalformed };
  Status status = Status::kMalformed;
  // Out-arguments by name (their texts repaired as the envelope), when kOk.
  std::map<std::string, std::string> arguments;
};

// Reads the answer body to action (element names are compared without
// their namespace prefix).
SoapAnswer ReadSoapAnswer(std::string_view body, const std::string& action);

}  // namespace kv::controlpoint
