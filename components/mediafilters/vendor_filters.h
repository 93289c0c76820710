// The vendor filters' published identifiers and control interfaces: the
// class identifiers of the two HTTP sources, the companion filter, the MPEG
// audio filter and the MPEG splitter, and the two sources' control
// interfaces with SourceOpen. The filters themselves live in the in-process
// server library kVendorFilterLibrary ("VELKOFILTERS.dll"), which registers
// the splitter in the legacy filter category under kMpegSplitterName when it
// is loaded.
#pragma once

#include <cstdint>

#include "platform/com/bstr.h"
#include "platform/com/unknown.h"

inline constexpr char kVendorFilterLibrary[] = "VELKOFILTERS.dll";
inline constexpr char16_t kMpegSplitterName[] = u"Velko MPEG Splitter";

inline constexpr CLSID CLSID_LengthAwareSource = {
    0x178E2FDB, 0xAE17, 0x42F8, {0xAA, 0x01, 0x13, 0xBA, 0x7B, 0x9D, 0x7A, 0xA6}};
inline constexpr CLSID CLSID_StreamSource = {
    0xE2E8CA33, 0xACA7, 0x4CE0, {0x81, 0x25, 0x24, 0x8A, 0x22, 0xDE, 0x14, 0x64}};
inline constexpr CLSID CLSID_CompanionFilter = {
    0x704F6BE5, 0x3781, 0x46A9, {0xA9, 0x2E, 0x33, 0x3A, 0x1D, 0x80, 0xE8, 0xD3}};
inline constexpr CLSID CLSID_MpegAudioFilter = {
    0xD58227D7, 0x94D0, 0x443A, {0x98, 0x94, 0x0E, 0x81, 0x8A, 0x88, 0xAC, 0xDF}};
inline constexpr CLSID CLSID_MpegSplitter = {
    0x81386F83, 0xF0D1, 0x4158, {0xAF, 0x8C, 0xC0, 0x60, 0xB4, 0xD8, 0xCF, 0x84}};

inline constexpr IID IID_ILengthAwareSourceControl = {
    0xC66B0D2A, 0xC9E8, 0x4448, {0xB0, 0x4D, 0x93, 0x45, 0xA4, 0xC7, 0xCC, 0x60}};
inline constexpr IID IID_IStreamSourceControl = {
    0x3995EAEC, 0x9A8F, 0x4CFF, {0x94, 0x59, 0xE9, 0xED, 0xF4, 0xEB, 0xEF, 0xB8}};

// SourceOpen of both sources: the locator (an http:// locator), its MIME
// type, and the content length in two 32-bit halves, low half first (0 when
// unknown). Answers S_OK when the source will read that locator.

// The length-aware source: reads with byte ranges over a known length.
struct ILengthAwareSourceControl : IUnknown {
  static constexpr const IID& kIid = IID_ILengthAwareSourceControl;
  // The length given to SourceOpen (0 before it).
  virtual HRESULT GetLength(int64_t* length) = 0;
  // The locator given to SourceOpen; the caller frees it (null before it).
  virtual HRESULT GetLocator(BSTR* locator) = 0;
  virtual HRESULT SourceOpen(const OLECHAR* locator, const OLECHAR* mime_type, uint32_t length_low,
                             uint32_t length_high) = 0;
};

// The stream source: reads the locator front to back.
struct IStreamSourceControl : IUnknown {
  static constexpr const IID& kIid = IID_IStreamSourceControl;
  virtual HRESULT SourceOpen(const OLECHAR* locator, const OLECHAR* mime_type, uint32_t length_low,
                             uint32_t length_high) = 0;
};
