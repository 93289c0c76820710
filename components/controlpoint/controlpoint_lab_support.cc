/*
 * Loads the built component through its exported entry point, runs actions on it and fabricates
 * the HTTP replies of scripted servers. DiscoveringComponent creates the component, starts
 * discovery and registers a RecordingCallback, whose records are written by the component's
 * threads and read by tests as copies, both under one mutex. SearchPage and BrowseRoot turn one
 * action each into a Page, while ActionOf, SoapResponse and SoapFault serve the server's side.
 */
#include "components/controlpoint/controlpoint_lab_support.h"

#include <dlfcn.h>

#include "platform/com/class_factory.h"
#include "tests/e2e/lab_fixture.h"

namespace kv::controlpoint::lab {

using kv::com::Bstr;
using kv::com::ComPtr;

ComPtr<ControlPoint> CreateComponent() {
  const std::string path = kv::lab::BuildDir() + "/addon/" + kControlPointLibrary;
  // RTLD_NOW makes an unresolved symbol fail here and not at some later call. The handle is not
  // closed, since the returned component's code lives in the library.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  auto entry = reinterpret_cast<DllGetClassObjectFunction>(dlsym(library, "DllGetClassObject"));
  ComPtr<IClassFactory> factory;
  if (entry == nullptr || FAILED(entry(CLSID_ControlPoint, IID_IClassFactory, factory.PutVoid()))) return nullptr;
  ComPtr<ControlPoint> component;
  // The status is not kept: a component that could not be made shows as a null pointer, which
  // DiscoveringComponent tests.
  factory->CreateInstance(nullptr, IID_ControlPoint, component.PutVoid());
  return component;
}

HRESULT RecordingCallback::OnServerReady(BSTR udn, int32_t) {
  std::lock_guard lock(mutex_);
  ready_.push_back(kv::com::BstrToUtf8(udn));
  changed_.notify_all();
  return S_OK;
}

HRESULT RecordingCallback::OnDeviceEvent(int32_t kind, MediaDevice* device) {
  // The getters' strings belong to the device, so they are copied below and not freed. They are
  // fetched before the lock, which keeps calls into the component outside mutex_.
  BSTR type = nullptr, udn = nullptr, name = nullptr;
  device->GetDeviceType(&type);
  device->GetUdn(&udn);
  device->GetFriendlyName(&name);
  std::lock_guard lock(mutex_);
  events_.push_back({kind, kv::com::BstrToUtf8(type), kv::com::BstrToUtf8(udn), kv::com::BstrToUtf8(name)});
  // A removal leaves device_ alone, so device() returns the one added last even after it has gone.
  if (kind == DeviceAdded) device_ = ComPtr<MediaDevice>::Share(device);
  changed_.notify_all();
  return S_OK;
}

ComPtr<MediaDevice> RecordingCallback::device() {
  std::lock_guard lock(mutex_);
  return device_;
}

std::vector<RecordingCallback::Event> RecordingCallback::events() {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<std::string> RecordingCallback::ready() {
  std::lock_guard lock(mutex_);
  return ready_;
}

Page SearchPage(ControlPoint* cp, MediaDevice* device, const char* criteria) {
  Bstr container("0"), search(criteria), filter("*"), sort("");
  BSTR result = nullptr;
  uint32_t update = 0;
  Page page;
  page.status = cp->Search(device, container.Get(), search.Get(), filter.Get(), 0, 1000, sort.Get(), &result,
                           &page.returned, &page.total, &update);
  // The string lasts only until this thread's next action on the component, so it is copied at
  // once. After a failure the text stays empty and status tells why.
  if (SUCCEEDED(page.status)) page.result = kv::com::BstrToUtf8(result);
  return page;
}

Page BrowseRoot(ControlPoint* cp, MediaDevice* device) {
  // Object 0 is the ContentDirectory root, and this flag lists its children; BrowseMetadata would
  // describe the root itself.
  Bstr root("0"), flag("BrowseDirectChildren"), filter("*"), sort("");
  BSTR result = nullptr;
  uint32_t update = 0;
  Page page;
  page.status = cp->Browse(device, root.Get(), flag.Get(), filter.Get(), 0, 1000, sort.Get(), &result, &page.returned,
                           &page.total, &update);
  if (SUCCEEDED(page.status)) page.result = kv::com::BstrToUtf8(result);
  return page;
}

namespace {

// The length counts bytes, so a body with a NUL or invalid UTF-8 inside is still announced in
// full.
std::string HttpXml(const std::string& status, const std::string& body) {
  return "HTTP/1.1 " + status + "\r\nContent-Type: text/xml; charset=\"utf-8\"\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace

std::string SoapResponse(const std::string& action, const std::vector<std::pair<std::string, std::string>>& arguments) {
  std::string body =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:" +
      action + "Response xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:1\">";
  // Values go in unescaped: callers escape nested markup themselves and can plant bad bytes or
  // broken text on purpose.
  for (const auto& [name, value] : arguments) body += "<" + name + ">" + value + "</" + name + ">";
  body += "</u:" + action + "Response></s:Body></s:Envelope>\n";
  return HttpXml("200 OK", body);
}

// SOAP over HTTP sends faults with status 500; the UPnP code sits in the detail, such as 401 for
// an invalid action.
std::string SoapFault(int code) {
  return HttpXml("500 Internal Server Error",
                 "<?xml version=\"1.0\"?>\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
                 "<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
                 "<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>" +
                     std::to_string(code) + "</errorCode></UPnPError></detail></s:Fault></s:Body></s:Envelope>\n");
}

std::string ActionOf(const std::string& request) {
  // Header names ignore case, so the search uses a lowered copy. Lowering keeps the offsets, so
  // the name can be cut from the original with its case intact.
  std::string lower = request;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const size_t header = lower.find("\r\nsoapaction:");
  if (header == std::string::npos) return {};
  const size_t hash = request.find('#', header);
  // For a header value ending in ContentDirectory:1#Browse and a quote, the cut runs from after
  // the hash to the quote and gives Browse; without a quote the carriage return ends it.
  const size_t end = request.find_first_of("\"\r", hash);
  if (hash == std::string::npos || end == std::string::npos) return {};
  return request.substr(hash + 1, end - hash - 1);
}

DiscoveringComponent::DiscoveringComponent() : cp(CreateComponent()) {
  if (!cp) return;
  started = cp->StartDiscovery(0);
  // A device found between these two calls is held by the component and reported once the callback
  // is set, so it is not lost.
  cp->SetCallback(&callback);
}

}  // namespace kv::controlpoint::lab
