// One SOAP exchange with a device's control URL over libsoup, on the
// thread-default main context: the request is posted, the answer's body is
// read up to a bound and its envelope read leniently (soap_envelope.h).
// Making the call ourselves lets the envelope be repaired before any parser
// sees it, and tells the network's failures from the server's answers.
//
// A call is started, runs to its end on the main context, reports its
// outcome once and then deletes itself. Not thread-safe: start, cancel and
// detach it on the thread whose default context runs it.
#pragma once

#include <libsoup/soup.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <string>

#include "components/controlpoint/soap_envelope.h"

namespace kv::controlpoint {

enum class CallFailure {
  kNone,         // answered: the out-arguments are there
  kAnswer,       // the server answered with a fault, an HTTP error or an unreadable envelope
  kUnreachable,  // the connection was refused, or there is no route to the device
  kNetwork,      // timed out, reset or closed before the answer was complete
  kTooLarge,     // the answer is longer than the bound
  kCancelled,    // cancelled by its owner
};

struct CallOutcome {
  CallFailure failure = CallFailure::kCancelled;
  std::map<std::string, std::string> arguments;  // when kNone
};

// Where an action goes.
struct SoapTarget {
  SoupSession* session = nullptr;  // the call holds a reference while it runs
  std::string control_url;
  std::string service_type;
};

class SoapCall {
 public:
  // Runs once with the outcome, on the main context (never inside Start).
  using Done = std::function<void(SoapCall* call, CallOutcome outcome)>;

  // Starts the action; the answer body may hold up to body_limit bytes and
  // the whole exchange may take up to timeout. Null (done never runs) when
  // the control URL cannot be used.
  static SoapCall* Start(const SoapTarget& target, const SoapAction& action, size_t body_limit,
                         std::chrono::milliseconds timeout, Done done);
  SoapCall(const SoapCall&) = delete;
  SoapCall& operator=(const SoapCall&) = delete;

  // Ends the exchange soon; done then runs with kCancelled.
  void Cancel();
  // Forgets done: the call still ends and frees itself, telling nobody.
  void Detach() { done_ = nullptr; }

 private:
  SoapCall(SoupSession* session, SoupMessage* message, std::string action, size_t body_limit, Done done);
  ~SoapCall();

  static void OnGotHeaders(SoupMessage* message, gpointer self);
  static gboolean OnTimeout(gpointer self);
  static void OnSent(GObject* session, GAsyncResult* result, gpointer self);
  static void OnRead(GObject* stream, GAsyncResult* result, gpointer self);

  void ReadMore();
  // Reports the outcome of a failed step and frees the call.
  void Fail(const GError* error);
  void Finish(CallOutcome outcome);

  SoupSession* session_;  // a reference
  SoupMessage* message_;  // a reference
  const std::string action_;
  const size_t body_limit_;
  Done done_;
  GCancellable* cancellable_;
  GSource* timeout_ = nullptr;
  GInputStream* body_stream_ = nullptr;  // a reference, once the answer's head is in
  std::string body_;
  bool cancelled_ = false;
  bool timed_out_ = false;
  bool too_large_ = false;
};

}  // namespace kv::controlpoint
