/*
 * Drives the device enumerator the way a client does: created by class identifier, asked for a
 * category, stepped moniker by moniker, with each moniker bound to its property bag and to a live
 * filter. The fixture brings up GStreamer and COM around each of its tests. Category registrations
 * outlive a test unless removed, and the empty-category test depends on none being left behind. A
 * separate test covers clearing a VARIANT and needs neither GStreamer nor COM.
 */
#include <gtest/gtest.h>

#include "platform/com/apartment.h"
#include "platform/com/class_factory.h"
#include "platform/media/device_enum.h"
#include "platform/media/element_filter.h"
#include "platform/media/filter_category.h"

namespace {

using kv::com::ComPtr;

constexpr CLSID kFakeFilter = {0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};

class DeviceEnumeratorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kv::media::EnsureGstreamer());
    // Accepts success codes other than S_OK as well, since HRESULT failures are negative.
    ASSERT_GE(CoInitialize(nullptr), 0);
  }
  void TearDown() override { CoUninitialize(); }

  ComPtr<ICreateDevEnum> Enumerator() {
    ComPtr<ICreateDevEnum> e;
    // EXPECT rather than ASSERT, because ASSERT macros can be used only in functions returning
    // void.
    EXPECT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC, IID_ICreateDevEnum, e.PutVoid()), S_OK);
    return e;
  }
};

TEST_F(DeviceEnumeratorTest, EmptyCategoryAnswersSFalse) {
  ComPtr<IEnumMoniker> monikers;
  EXPECT_EQ(Enumerator()->CreateClassEnumerator(CLSID_LegacyAmFilterCategory, monikers.Put(), 0), S_FALSE);
  EXPECT_FALSE(monikers);
}

TEST_F(DeviceEnumeratorTest, ListsRegisteredFiltersInOrderAndBindsThem) {
  ComPtr<IClassFactory> factory = kv::com::MakeClassFactory(
      [] { return new kv::media::ElementFilter(kFakeFilter, gst_element_factory_make("identity", nullptr)); });
  uint32_t class_cookie = kv::com::RegisterClassFactory(kFakeFilter, factory.Get());
  // Both entries name the same class, so the friendly names alone tell them apart and show the
  // order.
  uint32_t first = kv::media::RegisterCategoryFilter({CLSID_LegacyAmFilterCategory, u"Alpha Filter", kFakeFilter, ""});
  uint32_t second = kv::media::RegisterCategoryFilter({CLSID_LegacyAmFilterCategory, u"Beta Filter", kFakeFilter, ""});

  ComPtr<IEnumMoniker> monikers;
  // The device enumerator is a temporary released at the end of this statement; the moniker
  // enumerator must work without it.
  ASSERT_EQ(Enumerator()->CreateClassEnumerator(CLSID_LegacyAmFilterCategory, monikers.Put(), 0), S_OK);
  std::vector<std::u16string> names;
  IMoniker* moniker = nullptr;
  while (monikers->Next(1, &moniker, nullptr) == S_OK) {
    // Next hands over a reference, so it is adopted; Share would add a second one that nobody
    // releases.
    ComPtr<IMoniker> m = ComPtr<IMoniker>::Adopt(moniker);
    ComPtr<IPropertyBag> bag;
    ASSERT_EQ(m->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid()), S_OK);
    VARIANT v;
    VariantInit(&v);
    ASSERT_EQ(bag->Read(u"FriendlyName", &v, nullptr), S_OK);
    ASSERT_EQ(v.vt, VT_BSTR);
    // Copies the characters, which VariantClear frees on the next line.
    names.emplace_back(v.bstrVal);
    VariantClear(&v);
    EXPECT_EQ(bag->Read(u"NoSuchName", &v, nullptr), E_INVALIDARG);

    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(m->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.PutVoid()), S_OK);
    CLSID clsid{};
    filter->GetClassID(&clsid);
    EXPECT_EQ(clsid, kFakeFilter);
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Alpha Filter", u"Beta Filter"}));

  kv::media::UnregisterCategoryFilter(first);
  kv::media::UnregisterCategoryFilter(second);
  kv::com::RevokeClassFactory(class_cookie);
}

TEST(Variant, ClearFreesTheStringAndEmpties) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(u"text");
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY);
  EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
}

}  // namespace
