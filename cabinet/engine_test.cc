// The engine on single cabinets: the cabinet test, the run's notifications,
// extraction of stored and MSZIP folders, and precisely damaged cabinets.
#include <gtest/gtest.h>

#include <cstring>

#include "cabinet/cabinet.h"
#include "cabinet/decoder_table.h"
#include "cabinet/testing/cab_builder.h"
#include "cabinet/testing/memory_files.h"

namespace {

using cabtest::BlockLayout;
using cabtest::CabLayout;
using cabtest::FileLayout;
using cabtest::FolderLayout;

// Runs each test on a fresh context whose I/O goes to files_, an in-memory file set that also
// records the notifications and can be told to fail. TearDown expects no handle left open, which
// makes every test a leak check as well.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    files_.Reset();
    context_ = files_.CreateContext(&error_);
    ASSERT_NE(context_, nullptr);
  }
  void TearDown() override {
    EXPECT_TRUE(CabDestroy(context_));
    EXPECT_EQ(files_.OpenHandles(), 0);
  }
  // The name and folder go in separately, so the engine has to join them to find dir/a.cab. files_
  // is passed as user data for RecordingNotify.
  bool Copy(const std::vector<uint8_t>& cabinet) {
    files_.AddFile("dir/a.cab", cabinet);
    return CabCopy(context_, "a.cab", "dir/", cabtest::RecordingNotify, nullptr, &files_);
  }
  void ExpectError(CabError code) {
    EXPECT_TRUE(error_.hasError);
    // On a mismatch the output names the code that was found.
    EXPECT_EQ(error_.errorCode, int(code)) << CabErrorName(error_.errorCode);
  }

  cabtest::MemoryFiles files_;
  CabErrorRecord error_{};
  CabContext* context_ = nullptr;
};

// A stored folder of two files spanning three blocks, and an empty file.
CabLayout TwoFiles(const std::vector<uint8_t>& data) {
  CabLayout layout;
  // The 50000 bytes most tests pass become blocks of 20000, 20000 and 10000. The first file ends
  // at 25000, inside the second block, so the second file starts in the middle of a block. data
  // must hold at least 25000 bytes, or the size below wraps.
  layout.folders = {{0, cabtest::StoredBlocks(data, 20000)}};
  layout.files = {{"first.txt", 25000, 0, 0},
                {"sub\\second.bin", uint32_t(data.size() - 25000), 25000, 0},
                {"empty", 0, 0, 0, 0x5A21, 0x6000, 0x61}};
  return layout;
}

// Takes a start and a length, not an end; both must lie within v.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& v, size_t at, size_t n) {
  return {v.begin() + long(at), v.begin() + long(at + n)};
}

TEST_F(EngineTest, IsCabinetReportsTheHeaderOrLeavesTheErrorRecordAlone) {
  CabLayout layout = TwoFiles(cabtest::TestData(50000, 1));
  layout.next = {{"b.cab", "disk 2"}};
  layout.index = 3;
  std::vector<uint8_t> cab = cabtest::BuildCabinet(layout);
  files_.AddFile("a.cab", cab);
  CabCabinetInfo info{};
  ASSERT_TRUE(CabIsCabinet(context_, files_.OpenForReading("a.cab"), &info));
  EXPECT_EQ(info.cabinetSize, cab.size());
  EXPECT_EQ(info.folderCount, 1);
  EXPECT_EQ(info.fileCount, 3);
  EXPECT_EQ(info.setId, 0x1234);
  EXPECT_EQ(info.cabinetIndex, 3);
  EXPECT_EQ(info.hasReserve, 0);
  EXPECT_EQ(info.hasPrevious, 0);
  // The field holds the flag bit itself, so the test asks for nonzero rather than 1.
  EXPECT_NE(info.hasNext, 0);
  EXPECT_FALSE(error_.hasError);

  // Arbitrary values put in beforehand, so that a write to the record by the two failing calls
  // below would show.
  error_ = {7, 3, true};
  std::vector<uint8_t> wrong_signature = cab;
  wrong_signature[0] = 'X';
  // 35 bytes is one short of the fixed header.
  for (const std::vector<uint8_t>& bytes : {Slice(cab, 0, 35), wrong_signature}) {
    files_.AddFile("b.cab", bytes);
    EXPECT_FALSE(CabIsCabinet(context_, files_.OpenForReading("b.cab"), &info));
    EXPECT_EQ(error_.errorCode, 7);
    EXPECT_EQ(error_.errorDetail, 3);
  }
  layout.version = 0x0102;
  files_.AddFile("b.cab", cabtest::BuildCabinet(layout));
  EXPECT_FALSE(CabIsCabinet(context_, files_.OpenForReading("b.cab"), &info));
  ExpectError(CabError::UnknownVersion);
  // The detail carries the version that was found.
  EXPECT_EQ(error_.errorDetail, 0x0102);
  // CabIsCabinet does not close the handles it is given, and TearDown expects none open.
  files_.CloseAll();
}

TEST_F(EngineTest, EmptyCabinetSendsCabinetInfoAndOneEnumerate) {
  CabLayout layout;
  ASSERT_TRUE(Copy(cabtest::BuildCabinet(layout)));
  // Kinds has one digit per notification: 0 is CabinetInfo, 2 CopyFile, 3 CloseFileInfo and 5
  // Enumerate.
  EXPECT_EQ(files_.Kinds(), "05");
  EXPECT_EQ(files_.Events()[0].cabinet_folder, "dir/");
  EXPECT_EQ(files_.Events()[0].n.setId, 0x1234);
  EXPECT_EQ(files_.Events()[1].n.filesRemaining, 0);
  // With no folders or files the cabinet ends right after its 36-byte header.
  EXPECT_EQ(files_.Events()[1].n.position, 36);
  EXPECT_FALSE(error_.hasError);
}

TEST_F(EngineTest, StoredFilesArriveWithTheirFields) {
  std::vector<uint8_t> data = cabtest::TestData(50000, 2);
  ASSERT_TRUE(Copy(cabtest::BuildCabinet(TwoFiles(data))));
  // Three pairs of CopyFile and CloseFileInfo, one per file, between two Enumerates; the two
  // literals join into one string.
  EXPECT_EQ(files_.Kinds(), "05232323" "5");
  EXPECT_EQ(files_.FileBytes("out/first.txt"), Slice(data, 0, 25000));
  EXPECT_EQ(files_.FileBytes("out/sub\\second.bin"), Slice(data, 25000, 25000));
  EXPECT_TRUE(files_.FileBytes("out/empty").empty());
  const cabtest::Event& copy = files_.Events()[2];
  EXPECT_EQ(copy.name, "first.txt");
  EXPECT_EQ(copy.n.size, 25000u);
  // TwoFiles gives first.txt no date, time or attributes, so this and the next two checks see the
  // defaults of FileLayout.
  EXPECT_EQ(copy.n.date, 0x5A21);
  EXPECT_EQ(copy.n.time, 0x6000);
  EXPECT_EQ(copy.n.attributes, 0x20);
  EXPECT_EQ(copy.n.folderIndex, 0);
  // The run-after-extraction bit moves to its own field.
  const cabtest::Event& close_empty = files_.Events()[7];
  EXPECT_EQ(close_empty.kind, CabNotificationKind::CloseFileInfo);
  // The layout's 0x61 without the bit 0x40.
  EXPECT_EQ(close_empty.n.attributes, 0x21);
  EXPECT_EQ(close_empty.n.runAfterExtraction, true);
  // Event 3 closes first.txt, whose attributes lack that bit.
  EXPECT_EQ(files_.Events()[3].n.runAfterExtraction, false);
}

TEST_F(EngineTest, EmptyFileReadsNoBlock) {
  CabLayout layout;
  // The wrong checksum would fail the run if the block were read, so success shows that it was
  // not.
  layout.folders = {{0, {{std::vector<uint8_t>(10, 1), 10, BlockLayout::Sum::kWrong}}}};
  layout.files = {{"empty", 0, 0, 0}};
  ASSERT_TRUE(Copy(cabtest::BuildCabinet(layout)));
  EXPECT_EQ(files_.Kinds(), "05235");
}

TEST_F(EngineTest, FilesOutOfOrderAndAcrossFoldersDecodeCorrectly) {
  std::vector<uint8_t> a = cabtest::TestData(100000, 3);
  std::vector<uint8_t> b = cabtest::TestData(70000, 4);
  CabLayout layout;
  layout.folders = {{1, cabtest::MszipBlocks(a)}, {1, cabtest::MszipBlocks(b)}};
  // The order switches folders at each file and asks for a's second half before its first; a3 lies
  // inside the range that a1 has already covered. The engine must therefore go back within a
  // folder as well as between folders, and each file must still get its own bytes.
  layout.files = {{"a2", 50000, 50000, 0}, {"b1", 40000, 0, 1}, {"a1", 50000, 0, 0},
                {"b2", 30000, 40000, 1}, {"a3", 10, 40000, 0}};
  ASSERT_TRUE(Copy(cabtest::BuildCabinet(layout)));
  EXPECT_EQ(files_.FileBytes("out/a1"), Slice(a, 0, 50000));
  EXPECT_EQ(files_.FileBytes("out/a2"), Slice(a, 50000, 50000));
  EXPECT_EQ(files_.FileBytes("out/a3"), Slice(a, 40000, 10));
  EXPECT_EQ(files_.FileBytes("out/b1"), Slice(b, 0, 40000));
  EXPECT_EQ(files_.FileBytes("out/b2"), Slice(b, 40000, 30000));
}

TEST_F(EngineTest, CallerAnswersSteerTheRun) {
  std::vector<uint8_t> data = cabtest::TestData(50000, 5);
  // Skipping the first file; failing the second's close; the run stops there.
  files_.SetAnswer([](CabNotificationKind kind, CabNotification* n) {
    // Answering CopyFile with 0 skips the file, so no CloseFileInfo follows for it.
    if (kind == CabNotificationKind::CopyFile && std::strcmp(n->name, "first.txt") == 0) return 0;
    if (kind == CabNotificationKind::CloseFileInfo) {
      // The default still handles the close; only its answer is replaced by 0, which the engine
      // takes as a failure.
      cabtest::DefaultAnswer(kind, n);
      return 0;
    }
    return cabtest::DefaultAnswer(kind, n);
  });
  EXPECT_FALSE(Copy(cabtest::BuildCabinet(TwoFiles(data))));
  ExpectError(CabError::TargetFileFailed);
  // Both files are offered, but only the second is closed; the failure ends the run before the
  // empty file and the last Enumerate.
  EXPECT_EQ(files_.Kinds(), "05223");
  EXPECT_TRUE(files_.FileBytes("out/first.txt").empty());
  // The bytes were written before the close was refused, and the engine leaves them in place.
  EXPECT_EQ(files_.FileBytes("out/sub\\second.bin").size(), 25000u);

  // Enumerate may end the run at once.
  files_.Reset();
  files_.SetAnswer([](CabNotificationKind kind, CabNotification* n) {
    // Setting filesRemaining to 0 during Enumerate ends the run as a success, before any of the
    // three files is offered.
    if (kind == CabNotificationKind::Enumerate) n->filesRemaining = 0;
    return 0;
  });
  EXPECT_TRUE(Copy(cabtest::BuildCabinet(TwoFiles(data))));
  EXPECT_EQ(files_.Kinds(), "05");
}

TEST_F(EngineTest, AbortsAndFailuresLeaveTheContextUsable) {
  std::vector<uint8_t> data = cabtest::TestData(50000, 6);
  std::vector<uint8_t> cab = cabtest::BuildCabinet(TwoFiles(data));
  // Each kind of notification in turn answers -1, and the same context serves all four runs.
  for (CabNotificationKind abort_at : {CabNotificationKind::CabinetInfo, CabNotificationKind::Enumerate,
                                       CabNotificationKind::CopyFile, CabNotificationKind::CloseFileInfo}) {
    files_.Reset();
    // Cleared so that the code of the round before cannot satisfy the check.
    error_ = {};
    files_.SetAnswer([abort_at](CabNotificationKind kind, CabNotification* n) {
      return kind == abort_at ? -1 : cabtest::DefaultAnswer(kind, n);
    });
    EXPECT_FALSE(Copy(cab));
    ExpectError(CabError::UserAbort);
    // For CloseFileInfo the default answer is not run, so the engine itself must close the output
    // that is still open.
    EXPECT_EQ(files_.OpenHandles(), 0) << int(abort_at);
  }
  // A write failing halfway: the engine closes the output, keeps what it wrote.
  files_.Reset();
  // first.txt takes 25000 of the 30000 bytes, which leaves 5000 for the second file.
  files_.FailWritesAfter(30000);
  EXPECT_FALSE(Copy(cab));
  ExpectError(CabError::TargetFileFailed);
  EXPECT_EQ(files_.FileBytes("out/sub\\second.bin").size(), 5000u);
  EXPECT_EQ(files_.OpenHandles(), 0);

  files_.Reset();
  // The context that has just failed five times must still extract everything correctly.
  ASSERT_TRUE(Copy(cab));
  EXPECT_EQ(files_.FileBytes("out/sub\\second.bin"), Slice(data, 25000, 25000));
}

TEST_F(EngineTest, OutOfMemoryIsReported) {
  std::vector<uint8_t> cab = cabtest::BuildCabinet(TwoFiles(cabtest::TestData(50000, 7)));
  CabErrorRecord error{};
  // From the first allocation on all fail, so CabCreate cannot get the context itself and reports
  // through the record passed to it.
  files_.FailAllocationsFrom(0);
  EXPECT_EQ(files_.CreateContext(&error), nullptr);
  EXPECT_EQ(error.errorCode, int(CabError::OutOfMemory));
  for (int n = 0; n < 3; ++n) {  // folder record, data header, block buffer
    files_.Reset();
    // A context keeps its record buffers until it is destroyed. A new one per round makes n count
    // the same allocations each time, and failures are set up only after it exists, so its own
    // allocation is not counted.
    CabDestroy(context_);
    context_ = files_.CreateContext(&error_);
    files_.FailAllocationsFrom(n);
    EXPECT_FALSE(Copy(cab));
    ExpectError(CabError::OutOfMemory);
  }
}

TEST_F(EngineTest, ReservesReachTheDecryptionCallback) {
  // The callback below captures nothing and reaches this list only because it is static; clear()
  // drops what an earlier run in the same process left.
  static std::vector<std::string> seen;
  seen.clear();
  CabLayout layout = TwoFiles(cabtest::TestData(50000, 8));
  // Three different sizes, so that a mix-up between the header, folder and data reserves would
  // show in the recorded lines.
  layout.reserve = true;
  layout.header_reserve = 5;
  layout.folder_reserve = 3;
  layout.data_reserve = 2;
  layout.previous = {{"z.cab", "disk 0"}};
  files_.AddFile("a.cab", cabtest::BuildCabinet(layout));
  auto decrypt = [](CabDecryptRequest* r) {
    char line[64];
    switch (r->kind) {
      case CabDecryptKind::NewCabinet:
        std::snprintf(line, sizeof(line), "cabinet %u %02x %04x", r->cabinet.headerReserveSize,
                      static_cast<uint8_t*>(r->cabinet.headerReserve)[0], r->cabinet.setId);
        break;
      case CabDecryptKind::NewFolder:
        std::snprintf(line, sizeof(line), "folder %u %u", r->folder.folderReserveSize,
                      r->folder.folderIndex);
        break;
      case CabDecryptKind::DataBlock:
        std::snprintf(line, sizeof(line), "block %u %u %d", r->block.dataReserveSize,
                      r->block.dataSize, r->block.split);
        break;
    }
    seen.push_back(line);
    // Anything but -1 lets the run continue.
    return 0;
  };
  ASSERT_TRUE(CabCopy(context_, "a.cab", "", cabtest::RecordingNotify, decrypt, &files_));
  // One request for the cabinet, one for the folder and one for each of the three blocks, in that
  // order. The reserve's first byte and the set id are printed in hex, the sizes in decimal, and
  // the last 0 of a block line says it is not split.
  std::vector<std::string> expected = {"cabinet 5 68 1234", "folder 3 0", "block 2 20000 0",
                                       "block 2 20000 0", "block 2 10000 0"};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(files_.Events()[2].previous_cabinet, "z.cab");
  EXPECT_EQ(files_.Events()[2].previous_disk, "disk 0");
}

// One valid cabinet, damaged precisely; each damage has its code.
TEST_F(EngineTest, DamagedCabinetsFailWithTheirCode) {
  std::vector<uint8_t> data = cabtest::TestData(50000, 9);
  const CabLayout base = TwoFiles(data);
  // Each case damages a copy of the valid cabinet in one of two ways, or both; a null function
  // leaves that step out.
  struct Case {
    const char* what;
    // Applied before building, for damage the builder can express. A name of 256 letters leaves no
    // room for the terminator in the engine's 256-byte buffer, a block of 40000 bytes exceeds the
    // 32768 limit, and a declared length of 19999 is one less than the stored block yields.
    std::function<void(CabLayout&)> change_layout;
    // Applied to the finished bytes, for cuts and overwritten fields. 38 bytes end in the middle
    // of the reserve sizes that follow the 36-byte header. 44 + 16 + 4 keeps the header, the
    // 8-byte folder record, the fixed part of the first file record and four letters of its name.
    // Bytes 16 and 17 move the file records to 0xFFF0, or 65520, beyond the end of this cabinet.
    std::function<void(std::vector<uint8_t>&)> change_bytes;
    // A cabinet that cannot be recognised gives NotACabinet, broken structure past that point
    // mostly CorruptCabinet, and data that the chosen decoder cannot turn into the declared length
    // DecompressFailed.
    CabError code;
  } cases[] = {
      {"short header", nullptr, [](auto& b) { b.resize(30); }, CabError::NotACabinet},
      {"signature", nullptr, [](auto& b) { b[3] = 'G'; }, CabError::NotACabinet},
      {"version 1.2", [](CabLayout& s) { s.version = 0x0102; }, nullptr, CabError::UnknownVersion},
      {"reserve sizes cut off", [](CabLayout& s) { s.reserve = true; s.files.clear(); s.folders.clear(); },
       [](auto& b) { b.resize(38); }, CabError::NotACabinet},
      {"file records past the end", nullptr, [](auto& b) { b[16] = 0xF0; b[17] = 0xFF; },
       CabError::CorruptCabinet},
      {"name without terminator", nullptr,
       [](auto& b) { b.resize(44 + 16 + 4); }, CabError::CorruptCabinet},
      {"name too long", [](CabLayout& s) { s.files[0].name = std::string(256, 'n'); }, nullptr,
       CabError::CorruptCabinet},
      {"next names cut off", [](CabLayout& s) { s.next = {{"b.cab", "d"}}; s.files.clear(); s.folders.clear(); },
       [](auto& b) { b.resize(b.size() - 1); }, CabError::CorruptCabinet},
      {"wrong checksum", [](CabLayout& s) { s.folders[0].blocks[1].sum = BlockLayout::Sum::kWrong; },
       nullptr, CabError::CorruptCabinet},
      {"data cut off", nullptr, [](auto& b) { b.resize(b.size() - 100); }, CabError::CorruptCabinet},
      {"block longer than its buffer",
       [](CabLayout& s) { s.folders[0].blocks[0] = {std::vector<uint8_t>(40000, 1), 40000}; }, nullptr,
       CabError::CorruptCabinet},
      {"block of the wrong length", [](CabLayout& s) { s.folders[0].blocks[0].uncompressed = 19999; },
       nullptr, CabError::DecompressFailed},
      {"folder index out of range", [](CabLayout& s) { s.files[0].folder = 4; }, nullptr,
       CabError::CorruptCabinet},
      {"compression type 4", [](CabLayout& s) { s.folders[0].type = 4; }, nullptr,
       CabError::BadCompressionType},
      {"compression type 14", [](CabLayout& s) { s.folders[0].type = 0x000E; }, nullptr,
       CabError::BadCompressionType},
      {"MSZIP block that is not MSZIP", [](CabLayout& s) { s.folders[0].type = 1; }, nullptr,
       CabError::DecompressFailed},
      {"type 15 has no buffers for blocks", [](CabLayout& s) { s.folders[0].type = 15; }, nullptr,
       CabError::CorruptCabinet},
  };
  for (const Case& c : cases) {
    // Names the case in any failure message of this round.
    SCOPED_TRACE(c.what);
    files_.Reset();
    error_ = {};
    // A fresh copy each round, so that damage does not add up from case to case.
    CabLayout layout = base;
    if (c.change_layout) c.change_layout(layout);
    std::vector<uint8_t> bytes = cabtest::BuildCabinet(layout);
    if (c.change_bytes) c.change_bytes(bytes);
    EXPECT_FALSE(Copy(bytes));
    ExpectError(c.code);
    // However far the run got, the engine must have closed what it opened.
    EXPECT_EQ(files_.OpenHandles(), 0);
  }
  files_.Reset();
  // Reset has emptied the file set, so opening this name fails.
  EXPECT_FALSE(CabCopy(context_, "missing.cab", "", cabtest::RecordingNotify, nullptr, &files_));
  ExpectError(CabError::CabinetNotFound);
  // 300 characters do not fit the 256 that the context can hold for a folder, which is reported
  // like a cabinet that is not there.
  std::string long_folder(300, 'f');
  EXPECT_FALSE(CabCopy(context_, "a.cab", long_folder.c_str(), cabtest::RecordingNotify, nullptr,
                       &files_));
  ExpectError(CabError::CabinetNotFound);
}

TEST_F(EngineTest, LzxAndQuantumTypesLoadOnlyWhenBuiltIn) {
  // The low four bits select the decoder, here 3 and 2; the upper byte carries the window
  // exponent, 21 and 18.
  for (uint16_t type : {uint16_t(0x1503), uint16_t(0x1202)}) {
    if (FindDecoder(type & 0x0F) != nullptr) continue;  // covered by that decoder's own tests
    files_.Reset();
    CabLayout layout = TwoFiles(cabtest::TestData(50000, 10));
    layout.folders[0].type = type;
    EXPECT_FALSE(Copy(cabtest::BuildCabinet(layout)));
    // A known type without a decoder fails with this code, unlike types 4 and 14 above, which give
    // BadCompressionType.
    ExpectError(CabError::DecompressFailed);
  }
}

}  // namespace
