/*
 * Tests the COM layer from the bottom up: apartment counting, class lookup through
 * CoCreateInstance, the reference counting of Object, ClassFactory, and the GUID and BSTR helpers.
 * Objects made by the fake factories carry a tag, so a test sees from the number it reads back
 * which source served the request. Factories registered at run time are process-wide state, so
 * each test that registers one revokes it before it ends. Lookup tests run inside an apartment
 * entered by their fixture, while the Object and ClassFactory tests call the objects directly and
 * need none.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>

#include "platform/com/apartment.h"
#include "platform/com/bstr.h"
#include "platform/com/class_factory.h"
#include "platform/com/object.h"
#include "platform/com/test_server_ids.h"

namespace {

// {11111111-2222-3333-4444-555555555555}
constexpr CLSID kFakeClass = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};

class Counter final : public kv::com::Object<ITestTagged> {
 public:
  explicit Counter(int tag) : tag_(tag) {}
  int Tag() override { return tag_; }

 private:
  const int tag_;
};

// A factory of Counters with the tag; alive tells whether it still exists.
kv::com::ComPtr<IClassFactory> CounterFactory(int tag, std::weak_ptr<void>* alive = nullptr) {
  // The lambda's copy of the token lives inside the factory, and the local one goes on return. The
  // weak pointer therefore expires exactly when the factory is destroyed, without adding a
  // reference that would change what is measured.
  auto token = std::make_shared<int>();
  if (alive != nullptr) *alive = token;
  return kv::com::MakeClassFactory([tag, token] { return new Counter(tag); });
}

// Any creation failure becomes -1, so tags must be other values. The tag is read before the ComPtr
// releases the object on return.
int CreatedTag(REFCLSID clsid, const char* default_server = nullptr) {
  kv::com::ComPtr<ITestTagged> object;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ITestTagged, object.PutVoid(),
                              default_server)))
    return -1;
  return object->Tag();
}

TEST(Apartment, CountsNestedEntriesPerThread) {
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  // This thread is two entries deep here, yet the new thread starts at zero: creation fails there
  // and its first entry answers S_OK.
  std::thread other([] {
    void* out = nullptr;
    EXPECT_EQ(CoCreateInstance(kFakeClass, nullptr, CLSCTX_ALL, IID_IUnknown, &out), CO_E_NOTINITIALIZED);
    EXPECT_EQ(CoInitialize(nullptr), S_OK);  // its own first entry
    CoUninitialize();
  });
  other.join();
  CoUninitialize();
  EXPECT_TRUE(kv::com::ThreadHasApartment());
  CoUninitialize();
  EXPECT_FALSE(kv::com::ThreadHasApartment());
  // Were the count to drop to -1 here, the next CoInitialize would not be a first entry and could
  // not answer S_OK.
  CoUninitialize();  // unmatched: ignored
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  CoUninitialize();
}

// The constructor and destructor run on the test's own thread, which matters because apartments
// are counted per thread.
class Creation : public ::testing::Test {
 protected:
  Creation() { CoInitialize(nullptr); }
  ~Creation() override { CoUninitialize(); }
};

TEST_F(Creation, RunTimeRegistrationsComeFirstNewestFirst) {
  EXPECT_EQ(CreatedTag(kFakeClass), -1);
  std::weak_ptr<void> first_alive;
  // The temporary ComPtr releases its reference at the end of this statement, so from then on only
  // the registry keeps the factory alive.
  const uint32_t a = kv::com::RegisterClassFactory(kFakeClass, CounterFactory(1, &first_alive).Get());
  const uint32_t b = kv::com::RegisterClassFactory(kFakeClass, CounterFactory(2).Get());
  EXPECT_FALSE(first_alive.expired());  // the registry keeps its reference
  EXPECT_EQ(CreatedTag(kFakeClass), 2);
  kv::com::RevokeClassFactory(b);
  EXPECT_EQ(CreatedTag(kFakeClass), 1);
  kv::com::RevokeClassFactory(a);
  kv::com::RevokeClassFactory(a);  // twice: ignored
  EXPECT_TRUE(first_alive.expired());  // and releases it on revocation
  EXPECT_EQ(CreatedTag(kFakeClass), -1);
}

TEST_F(Creation, RefusesBadArguments) {
  const uint32_t cookie = kv::com::RegisterClassFactory(kFakeClass, CounterFactory(1).Get());
  // A non-null start value, so that finding null later proves the call cleared it.
  void* out = &out;
  // Made on the heap because Release deletes the object at zero; the Release below drops its one
  // reference.
  Counter& outer = *new Counter(0);
  EXPECT_EQ(CoCreateInstance(kFakeClass, nullptr, CLSCTX_ALL, IID_IUnknown, nullptr), E_POINTER);
  EXPECT_EQ(CoCreateInstance(kFakeClass, &outer, CLSCTX_ALL, IID_IUnknown, &out), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(out, nullptr);
  // The class is registered in this process, but a request for a local server alone must not reach
  // in-process sources.
  EXPECT_EQ(CoCreateInstance(kFakeClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &out), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CoCreateInstance(kFakeClass, nullptr, CLSCTX_ALL, IID_IClassFactory, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  outer.Release();
  kv::com::RevokeClassFactory(cookie);
}

TEST_F(Creation, LoadsTheNamedServerFromTheCallersFolder) {
  EXPECT_EQ(CreatedTag(kTestServerClass, "no_such_server.so"), -1);
  EXPECT_EQ(CreatedTag(kTestServerClass, kTestServerFile), kTestServerTag);
  EXPECT_EQ(CreatedTag(kFakeClass, kTestServerFile), -1);  // the server does not serve it
}

TEST_F(Creation, TheRegistryNamesAServerAheadOfTheDefault) {
  const std::string file = testing::TempDir() + "com_test_registry.reg";
  // In this format @ stands for the key's default value, which is where the server's file name is
  // looked up.
  std::ofstream(file) << "Windows Registry Editor Version 5.00\r\n\r\n"
                      << "[HKEY_CLASSES_ROOT\\CLSID\\" << kv::com::GuidToString(kTestServerClass)
                      << "\\InprocServer32]\r\n@=\"" << kTestServerFile << "\"\r\n";
  setenv("KV_REGISTRY", file.c_str(), 1);
  // The default names a file that does not exist, so the right tag can only have come by way of
  // the registry entry.
  EXPECT_EQ(CreatedTag(kTestServerClass, "no_such_server.so"), kTestServerTag);
  unsetenv("KV_REGISTRY");
  std::remove(file.c_str());
}

// A second interface for the Object test, and an identifier it answers
// only through QueryExtra.
// {44444444-5555-6666-7777-888888888888}
constexpr IID IID_ITestNamed = {0x44444444, 0x5555, 0x6666, {0x77, 0x77, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88}};
// Differs from IID_ITestNamed in the last byte only (89 against 88), so a comparison that stopped
// short would confuse the two.
constexpr IID kExtraIid = {0x44444444, 0x5555, 0x6666, {0x77, 0x77, 0x88, 0x88, 0x88, 0x88, 0x88, 0x89}};
struct ITestNamed : IUnknown {
  static constexpr const IID& kIid = IID_ITestNamed;
  virtual const char* Name() = 0;
};

// Each interface base has its own IUnknown part and address within the object, while one reference
// count serves them all.
class TwoFaced final : public kv::com::Object<ITestTagged, ITestNamed> {
 public:
  explicit TwoFaced(bool* destroyed) : destroyed_(destroyed) {}
  int Tag() override { return 5; }
  const char* Name() override { return "two"; }

 private:
  ~TwoFaced() override { *destroyed_ = true; }
  // The cast must come before the conversion to void*, because the caller casts the pointer back
  // to ITestNamed and needs that base's address.
  void* QueryExtra(REFIID iid) override { return iid == kExtraIid ? static_cast<ITestNamed*>(this) : nullptr; }
  bool* destroyed_;
};

TEST(Object, AnswersEachInterfaceAndDeletesAtZero) {
  bool destroyed = false;
  ITestTagged* tagged = new TwoFaced(&destroyed);
  void* out = &out;
  EXPECT_EQ(tagged->QueryInterface(IID_ITestTagged, nullptr), E_POINTER);
  EXPECT_EQ(tagged->QueryInterface(IID_IClassFactory, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(tagged->QueryInterface(IID_IUnknown, &out), S_OK);
  EXPECT_EQ(out, tagged);  // the first interface
  EXPECT_EQ(tagged->QueryInterface(IID_ITestNamed, &out), S_OK);
  auto* named = static_cast<ITestNamed*>(out);
  EXPECT_NE(out, tagged);
  EXPECT_STREQ(named->Name(), "two");
  EXPECT_EQ(named->QueryInterface(IID_ITestTagged, &out), S_OK);
  EXPECT_EQ(static_cast<ITestTagged*>(out)->Tag(), 5);
  EXPECT_EQ(tagged->QueryInterface(kExtraIid, &out), S_OK);
  EXPECT_EQ(out, named);
  // One reference from creation, four from the successful queries and this AddRef make six; the
  // refused queries added none.
  EXPECT_EQ(named->AddRef(), 6u);  // the creator's and the four answers'
  // Five releases answer 5, 4, 3, 2, 1, even for references obtained through the other interface,
  // and leave one for named to drop.
  for (uint32_t left = 5; left > 0; --left) EXPECT_EQ(tagged->Release(), left);
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(named->Release(), 0u);
  EXPECT_TRUE(destroyed);
}

TEST(ClassFactory, HandsOutTheInterfaceAndDropsWhatCannotServe) {
  bool destroyed = false;
  auto factory = kv::com::MakeClassFactory([&destroyed] { return new TwoFaced(&destroyed); });
  void* out = &out;
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_ITestNamed, nullptr), E_POINTER);
  // The factory stands in as the outer object merely because it is a non-null IUnknown.
  EXPECT_EQ(factory->CreateInstance(factory.Get(), IID_ITestNamed, &out), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(out, nullptr);
  EXPECT_FALSE(destroyed);  // refused before anything was made
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_TRUE(destroyed);  // made, lacked the interface, gone
  destroyed = false;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_ITestNamed, &out), S_OK);
  EXPECT_STREQ(static_cast<ITestNamed*>(out)->Name(), "two");
  EXPECT_EQ(static_cast<ITestNamed*>(out)->Release(), 0u);  // the caller's reference was the only one
  EXPECT_TRUE(destroyed);

  // The return type is spelled out because a bare nullptr would give nullptr_t, on which
  // CreateInstance could not call QueryInterface.
  auto failing = kv::com::MakeClassFactory([]() -> TwoFaced* { return nullptr; });
  out = &out;
  EXPECT_EQ(failing->CreateInstance(nullptr, IID_IUnknown, &out), E_FAIL);
  EXPECT_EQ(out, nullptr);
}

TEST(Guid, RoundTripsTheRegistryForm) {
  const std::string text = kv::com::GuidToString(kFakeClass);
  EXPECT_EQ(text, "{11111111-2222-3333-4444-555555555555}");
  EXPECT_EQ(kv::com::GuidFromString(text), kFakeClass);
  EXPECT_EQ(kv::com::GuidFromString("{6b1f3c2a-8e4d-4f0b-9a7c-2d5e8f1a3b60}")->Data1, 0x6B1F3C2Au);
  // In turn: empty, no braces, a digit that is not hexadecimal, an underscore for the last hyphen,
  // and 13 digits in the last group instead of 12.
  for (const char* bad : {"", "11111111-2222-3333-4444-555555555555", "{11111111-2222-3333-4444-55555555555G}",
                          "{11111111-2222-3333-4444_555555555555}", "{11111111-2222-3333-4444-5555555555555}"}) {
    EXPECT_FALSE(kv::com::GuidFromString(bad)) << bad;
  }
}

TEST(Bstr, KeepsItsLengthBeforeTheText) {
  BSTR s = SysAllocString(u"h\u00e9llo");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SysStringLen(s), 5u);
  EXPECT_EQ(s[5], 0);
  uint32_t bytes;
  // The prefix counts bytes, not characters: five UTF-16 units of two bytes give 10. The
  // terminating zero is left out.
  std::memcpy(&bytes, reinterpret_cast<char*>(s) - 4, 4);
  EXPECT_EQ(bytes, 10u);
  SysFreeString(s);

  // The explicit length carries the text past its inner zero, where SysAllocString would stop
  // after one character.
  BSTR embedded = SysAllocStringLen(u"a\0b", 3);  // may hold zeros
  EXPECT_EQ(SysStringLen(embedded), 3u);
  SysFreeString(embedded);
  BSTR blank = SysAllocStringLen(nullptr, 4);
  EXPECT_EQ(blank[0], 0);
  SysFreeString(blank);

  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);
  EXPECT_EQ(kv::com::BstrToUtf8(nullptr), "");
  kv::com::Bstr wide("\xe6\x97\xa5\xe6\x9c\xac");  // two CJK letters
  // Six UTF-8 bytes become two UTF-16 units, as each letter takes three bytes in one form and a
  // single unit in the other.
  EXPECT_EQ(wide.View().size(), 2u);
  EXPECT_EQ(wide.Utf8(), "\xe6\x97\xa5\xe6\x9c\xac");
}

}  // namespace
