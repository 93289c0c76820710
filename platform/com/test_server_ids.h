// Identifiers of the in-process server library that the creation tests load.
#pragma once

#include "platform/com/unknown.h"

// {22222222-3333-4444-5555-666666666666}
inline constexpr CLSID kTestServerClass = {0x22222222, 0x3333, 0x4444, {0x55, 0x55, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66}};
inline constexpr char kTestServerFile[] = "com_test_server.so";
inline constexpr int kTestServerTag = 77;

// What the test objects answer: their tag.
// {33333333-4444-5555-6666-777777777777}
inline constexpr IID IID_ITestTagged = {0x33333333, 0x4444, 0x5555, {0x66, 0x66, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77}};
struct ITestTagged : IUnknown {
  static constexpr const IID& kIid = IID_ITestTagged;
  virtual int Tag() = 0;
};
