// The engine over cabinet sets: files and blocks continued into the next
// cabinet, continuation mode, and next cabinets that cannot be used.
#include <gtest/gtest.h>

#include <cstring>

#include "cabinet/cabinet.h"
#include "cabinet/testing/cab_builder.h"
#include "cabinet/testing/memory_files.h"

namespace {

using cabtest::BlockLayout;
using cabtest::CabLayout;

// These stand in a file entry's folder field in place of a folder number, marking a file that
// began in the previous cabinet, goes on in the next, or both.
constexpr uint16_t kFromPrevious = 0xFFFD;
constexpr uint16_t kToNext = 0xFFFE;
constexpr uint16_t kBoth = 0xFFFF;

// The range at to at + n must lie within v; nothing here checks it.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& v, size_t at, size_t n) {
  return {v.begin() + long(at), v.begin() + long(at + n)};
}

// Makes a block whose data is a plain slice. An uncompressed size of 0 marks the first part of a
// split block; the part in the next cabinet carries the size of the whole.
BlockLayout Stored(const std::vector<uint8_t>& data, size_t at, size_t n, uint16_t uncompressed) {
  return {Slice(data, at, n), uncompressed};
}

class SetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    files_.Reset();
    context_ = files_.CreateContext(&error_);
  }
  void TearDown() override {
    CabDestroy(context_);
    EXPECT_EQ(files_.OpenHandles(), 0);
  }
  bool Copy(const char* name) {
    return CabCopy(context_, name, "set/", cabtest::RecordingNotify, nullptr, &files_);
  }
  const cabtest::Event& First(CabNotificationKind kind, int skip = 0) {
    for (const cabtest::Event& e : files_.Events()) {
      if (e.kind == kind && skip-- == 0) return e;
    }
    static cabtest::Event none{};
    ADD_FAILURE() << "no such notification";
    return none;
  }

  // Two cabinets: folder 0 runs from a.cab into b.cab with a block split
  // between them; B is continued; C lies in b.cab's own folder 1.
  void AddTwoCabinetSet(uint8_t second_data_reserve = 0) {
    CabLayout a;
    a.next = {{"b.cab", "disk 2"}};
    a.folders = {{0, {Stored(data_, 0, 32768, 32768), Stored(data_, 32768, 10000, 0)}}};
    a.files = {{"A", 30000, 0, 0}, {"B", 40000, 30000, kToNext}};
    CabLayout b;
    b.index = 1;
    b.previous = {{"a.cab", "disk 1"}};
    if (second_data_reserve != 0) {
      b.reserve = true;
      b.data_reserve = second_data_reserve;
    }
    b.folders = {{0, {Stored(data_, 42768, 22768, 32768), Stored(data_, 65536, 4464, 4464)}},
                 {0, {Stored(other_, 0, 1000, 1000)}}};
    b.files = {{"B", 40000, 30000, kFromPrevious}, {"C", 1000, 0, 1}};
    files_.AddFile("set/a.cab", cabtest::BuildCabinet(a));
    files_.AddFile("set/b.cab", cabtest::BuildCabinet(b));
  }

  std::vector<uint8_t> data_ = cabtest::TestData(100000, 21);
  std::vector<uint8_t> other_ = cabtest::TestData(1000, 22);
  cabtest::MemoryFiles files_;
  CabErrorRecord error_{};
  CabContext* context_ = nullptr;
};

TEST_F(SetTest, FileAndSplitBlockContinueIntoTheNextCabinet) {
  AddTwoCabinetSet();
  ASSERT_TRUE(Copy("a.cab")) << CabErrorName(error_.errorCode);
  EXPECT_EQ(files_.Kinds(), "0523240" "35");
  EXPECT_EQ(files_.FileBytes("out/A"), Slice(data_, 0, 30000));
  EXPECT_EQ(files_.FileBytes("out/B"), Slice(data_, 30000, 40000));
  const cabtest::Event& next = First(CabNotificationKind::NextCabinet);
  EXPECT_EQ(next.next_cabinet, "b.cab");
  EXPECT_EQ(next.next_disk, "disk 2");
  EXPECT_EQ(next.cabinet_folder, "set/");
  EXPECT_EQ(next.n.setId, 0x1234);
  EXPECT_EQ(next.n.cabinetIndex, 1);
  EXPECT_EQ(next.n.error, 0);
  EXPECT_EQ(First(CabNotificationKind::CloseFileInfo, 1).name, "B");

  // The second cabinet's own run: B was the previous run's, C is this one's.
  files_.Reset();
  AddTwoCabinetSet();
  ASSERT_TRUE(Copy("b.cab"));
  EXPECT_EQ(files_.Kinds(), "051235");
  const cabtest::Event& partial = First(CabNotificationKind::PartialFile);
  EXPECT_EQ(partial.name, "B");
  EXPECT_EQ(partial.previous_cabinet, "a.cab");
  EXPECT_EQ(partial.previous_disk, "disk 1");
  EXPECT_EQ(partial.n.folderIndex, kFromPrevious);
  EXPECT_EQ(files_.FileBytes("out/C"), other_);
}

// A file over three cabinets after a skipped file that also continues: the
// skipped count serves the first move only.
TEST_F(SetTest, ThreeCabinetsWithASkippedContinuedFile) {
  CabLayout a;
  a.next = {{"b.cab", ""}};
  a.folders = {{0, cabtest::StoredBlocks(Slice(data_, 0, 60000), 20000)}};
  a.files = {{"S", 45000, 0, kToNext}, {"B", 55000, 45000, kToNext}};
  CabLayout b;
  b.index = 1;
  b.previous = {{"a.cab", ""}};
  b.next = {{"c.cab", ""}};
  b.folders = {{0, {Stored(data_, 60000, 20000, 20000)}}};
  b.files = {{"S", 45000, 0, kFromPrevious}, {"B", 55000, 45000, kBoth}};
  CabLayout c;
  c.index = 2;
  c.previous = {{"b.cab", ""}};
  c.folders = {{0, {Stored(data_, 80000, 20000, 20000)}}};
  c.files = {{"B", 55000, 45000, kFromPrevious}};
  files_.AddFile("set/a.cab", cabtest::BuildCabinet(a));
  files_.AddFile("set/b.cab", cabtest::BuildCabinet(b));
  files_.AddFile("set/c.cab", cabtest::BuildCabinet(c));
  files_.SetAnswer([](CabNotificationKind kind, CabNotification* n) {
    if (kind == CabNotificationKind::CopyFile && std::strcmp(n->name, "S") == 0) return 0;
    return cabtest::DefaultAnswer(kind, n);
  });
  ASSERT_TRUE(Copy("a.cab")) << CabErrorName(error_.errorCode);
  EXPECT_EQ(files_.Kinds(), "0522404035");
  EXPECT_EQ(files_.FileBytes("out/B"), Slice(data_, 45000, 55000));
  EXPECT_EQ(First(CabNotificationKind::NextCabinet, 1).next_cabinet, "c.cab");
  EXPECT_EQ(First(CabNotificationKind::NextCabinet, 1).n.cabinetIndex, 2);
}

TEST_F(SetTest, ANextCabinetThatCannotBeUsedIsReportedInTheRepeatedRequest) {
  struct Case {
    const char* what;
    uint8_t data_reserve;        // of b.cab
    const char* first_answer;    // the name the caller gives first
    CabError reported;
  } cases[] = {
      {"different data reserve", 4, "b.cab", CabError::ReserveMismatch},
      {"another set", 0, "other.cab", CabError::WrongCabinet},
      {"missing", 0, "gone.cab", CabError::CabinetNotFound},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    files_.Reset();
    error_ = {};
    AddTwoCabinetSet(k.data_reserve);
    CabLayout other;
    other.set_id = 0x9999;
    other.index = 1;
    files_.AddFile("set/other.cab", cabtest::BuildCabinet(other));
    static const char* first_answer;
    first_answer = k.first_answer;
    files_.SetAnswer([](CabNotificationKind kind, CabNotification* n) {
      if (kind == CabNotificationKind::NextCabinet && n->error == 0) {
        std::strcpy(n->nextCabinet, first_answer);
        return 0;
      }
      return cabtest::DefaultAnswer(kind, n);
    });
    EXPECT_FALSE(Copy("a.cab"));
    EXPECT_EQ(error_.errorCode, int(CabError::UserAbort));
    const cabtest::Event& again = First(CabNotificationKind::NextCabinet, 1);
    EXPECT_EQ(again.n.error, int(k.reported));
    EXPECT_EQ(again.next_cabinet, k.first_answer);
    EXPECT_EQ(again.n.cabinetIndex, 1);
    // What was written before the failure stays.
    EXPECT_EQ(files_.FileBytes("out/A"), Slice(data_, 0, 30000));
    EXPECT_EQ(files_.FileBytes("out/B"), Slice(data_, 30000, 2768));
  }
}

TEST_F(SetTest, TheCallerMayNameTheRightCabinetOnTheSecondRequest) {
  AddTwoCabinetSet();
  files_.AddFile("set2/b.cab", files_.FileBytes("set/b.cab"));
  files_.SetAnswer([](CabNotificationKind kind, CabNotification* n) {
    if (kind == CabNotificationKind::NextCabinet) {
      std::strcpy(n->nextCabinet, n->error == 0 ? "nowhere.cab" : "b.cab");
      std::strcpy(n->cabinetFolder, "set2/");
      return 0;
    }
    return cabtest::DefaultAnswer(kind, n);
  });
  ASSERT_TRUE(Copy("a.cab"));
  EXPECT_EQ(files_.Kinds(), "05232440" "35");
  EXPECT_EQ(files_.FileBytes("out/B"), Slice(data_, 30000, 40000));
  EXPECT_EQ(First(CabNotificationKind::NextCabinet, 1).n.error, int(CabError::CabinetNotFound));
}

// A later cabinet may carry a larger header reserve than the first: the
// buffer sized by the first takes what fits and the rest is skipped, so the
// names and records after it are read where they are.
TEST_F(SetTest, ALaterCabinetWithALargerHeaderReserveIsReadPastIt) {
  static std::vector<std::string> seen;
  seen.clear();
  CabLayout a;
  a.reserve = true;
  a.header_reserve = 4;
  a.next = {{"b.cab", "disk 2"}};
  a.folders = {{0, {Stored(data_, 0, 20000, 0)}}};
  a.files = {{"B", 30000, 0, kToNext}};
  CabLayout b;
  b.index = 1;
  b.reserve = true;
  b.header_reserve = 300;
  b.previous = {{"a.cab", "disk 1"}};
  b.folders = {{0, {Stored(data_, 20000, 10000, 30000)}}};
  b.files = {{"B", 30000, 0, kFromPrevious}};
  files_.AddFile("set/a.cab", cabtest::BuildCabinet(a));
  files_.AddFile("set/b.cab", cabtest::BuildCabinet(b));
  auto decrypt = [](CabDecryptRequest* r) {
    if (r->kind == CabDecryptKind::NewCabinet) {
      const auto* reserve = static_cast<const uint8_t*>(r->cabinet.headerReserve);
      seen.push_back(std::to_string(r->cabinet.headerReserveSize) + " " +
                     std::to_string(reserve[0]) + " " + std::to_string(reserve[3]));
    }
    return 0;
  };
  ASSERT_TRUE(CabCopy(context_, "a.cab", "set/", cabtest::RecordingNotify, decrypt, &files_))
      << CabErrorName(error_.errorCode);
  EXPECT_EQ(files_.FileBytes("out/B"), Slice(data_, 0, 30000));
  // Both reserves start at offset 40, filled with offset + 0x40.
  EXPECT_EQ(seen, (std::vector<std::string>{"4 104 107", "4 104 107"}));
}

// A run that starts at the middle cabinet of three: the file that comes from
// the first and goes on into the third (0xFFFF) is reported as partial, not
// extracted from the middle of its folder.
TEST_F(SetTest, AFileContinuedBothWaysIsPartialFromTheMiddleCabinet) {
  CabLayout b;
  b.index = 1;
  b.previous = {{"a.cab", "disk 1"}};
  b.next = {{"c.cab", "disk 3"}};
  b.folders = {{0, {Stored(data_, 20000, 20000, 20000)}}};
  b.files = {{"B", 50000, 10000, kBoth}};
  files_.AddFile("set/b.cab", cabtest::BuildCabinet(b));
  ASSERT_TRUE(Copy("b.cab")) << CabErrorName(error_.errorCode);
  EXPECT_EQ(files_.Kinds(), "0515");
  const cabtest::Event& partial = First(CabNotificationKind::PartialFile);
  EXPECT_EQ(partial.name, "B");
  EXPECT_EQ(partial.n.folderIndex, kBoth);
  EXPECT_EQ(partial.previous_cabinet, "a.cab");
  EXPECT_EQ(partial.previous_disk, "disk 1");
  EXPECT_TRUE(files_.FileBytes("out/B").empty());
}

}  // namespace
