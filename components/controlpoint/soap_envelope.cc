/*
 * Writes requests by joining strings and reads answers with pugixml. An answer is repaired twice:
 * as a whole before parsing, so that a bad byte does not make the parser refuse it, and again per
 * argument, because decoding one level of escapes can uncover a bad reference. Reading then goes
 * from Envelope to Body to the first element in it. The status stays kMalformed until the last
 * step, so each early return but the one for a fault is a refusal.
 */
#include "components/controlpoint/soap_envelope.h"

#include <pugixml.hpp>

#include "components/controlpoint/xml_text_repair.h"

namespace kv::controlpoint {
namespace {

// Escapes both kinds of quotes too, so the result fits in an attribute value as well as in element
// text.
void AppendEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out.push_back(c);
    }
  }
}

// Turns s:Envelope into Envelope. A null node has an empty name, so a missing element simply fails
// the comparison and needs no check of its own.
std::string_view LocalName(const pugi::xml_node& node) {
  const std::string_view name = node.name();
  const size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

pugi::xml_node FirstElement(const pugi::xml_node& parent) {
  for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_element) return child;
  }
  return {};
}

pugi::xml_node ElementNamed(const pugi::xml_node& parent, std::string_view local_name) {
  for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_element && LocalName(child) == local_name) return child;
  }
  return {};
}

// The element's text: its text and CDATA children joined.
std::string TextOf(const pugi::xml_node& element) {
  std::string text;
  // Text broken up by CDATA sections becomes several nodes, and taking the first alone would cut
  // the value short.
  for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) text += child.value();
  }
  return text;
}

}  // namespace

std::string SoapRequestBody(const std::string& service_type, const SoapAction& action) {
  std::string body =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:";
  body += action.name + " xmlns:u=\"";
  AppendEscaped(body, service_type);
  body += "\">";
  // Values are escaped but names are written as they are, so action and argument names must be
  // valid XML names.
  for (const auto& [name, value] : action.arguments) {
    body += "<" + name + ">";
    if (const auto* text = std::get_if<std::string>(&value)) {
      AppendEscaped(body, *text);
    } else {
      body += std::to_string(std::get<uint32_t>(value));
    }
    body += "</" + name + ">";
  }
  body += "</u:" + action.name + "></s:Body></s:Envelope>\n";
  return body;
}

std::string SoapActionHeader(const std::string& service_type, const std::string& action) {
  return "\"" + service_type + "#" + action + "\"";
}

SoapAnswer ReadSoapAnswer(std::string_view body, const std::string& action) {
  SoapAnswer answer;
  const std::string repaired = RepairXmlText(body);
  pugi::xml_document document;
  if (!document.load_buffer(repaired.data(), repaired.size(), pugi::parse_default, pugi::encoding_utf8)) return answer;
  const pugi::xml_node envelope = FirstElement(document);
  if (LocalName(envelope) != "Envelope") return answer;
  const pugi::xml_node content = FirstElement(ElementNamed(envelope, "Body"));
  if (LocalName(content) == "Fault") {
    answer.status = SoapAnswer::Status::kFault;
    return answer;
  }
  if (LocalName(content) != action + "Response") return answer;
  for (pugi::xml_node child = content.first_child(); child; child = child.next_sibling()) {
    // An escaped reference such as &amp;#1; passes the first repair and is decoded to &#1; by the
    // parser, so it is caught here. If a name occurs twice, the last value stays.
    if (child.type() == pugi::node_element) answer.arguments[std::string(LocalName(child))] = RepairXmlText(TextOf(child));
  }
  answer.status = SoapAnswer::Status::kOk;
  return answer;
}

}  // namespace kv::controlpoint
