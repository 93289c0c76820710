// cabx end to end: the built program over cabinets it makes and over sets
// and damaged cabinets made by the test builder.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "cabinet/byte_order.h"
#include "cabinet/encode/folder_encoder.h"
#include "cabinet/testing/cab_builder.h"
#include "tools/cabx/progress.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// status is the exit code, or -1 when the shell did not exit normally. In these tests cabx gives 0
// for success, 1 for a failed run and 2 for wrong usage.
struct Result {
  int status;
  std::string out;
  std::string err;
};

// A file that cannot be opened reads as an empty string. That is why the tests ask fs::exists
// about files that are meant to be empty.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteBytes(const fs::path& p, const Bytes& b) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), long(b.size()));
}

// Each test starts with an empty folder named after the process id, so test processes running side
// by side do not share files. Commands run inside that folder, which keeps the paths in cabx's
// messages short and the same on each run.
class CabxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("cabx-test-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Without KV_BUILD_DIR the bare name is looked up through PATH. The variable must hold an
    // absolute path, because Shell changes into the test folder before it starts the program.
    const char* build = std::getenv("KV_BUILD_DIR");
    cabx_ = build != nullptr ? fs::path(build) / "bin" / "cabx" : fs::path("cabx");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs cabx with `args` in the test folder.
  Result Cabx(const std::string& args) { return Shell("'" + cabx_.string() + "' " + args); }
  // Runs a shell command in the test folder.
  Result Shell(const std::string& line) {
    // The redirections belong to the last command of the line, and both files are overwritten by
    // the next call. Results are therefore read into strings at once.
    std::string command = "cd '" + dir_.string() + "' && " + line + " >out.txt 2>err.txt";
    int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadText(dir_ / "out.txt"),
            ReadText(dir_ / "err.txt")};
  }

  fs::path dir_;
  fs::path cabx_;
};

TEST_F(CabxTest, CreateListTestExtract) {
  Bytes big = cabtest::TestData(100000, 41);
  fs::create_directories(dir_ / "in" / "sub");
  WriteBytes(dir_ / "in" / "big.bin", big);
  WriteBytes(dir_ / "in" / "sub" / "small.txt", {'h', 'i'});
  WriteBytes(dir_ / "in" / "empty", {});
  for (const char* method : {"none", "mszip"}) {
    SCOPED_TRACE(method);
    Result r = Cabx(std::string("create -m ") + method + " a.cab in/big.bin in/sub/small.txt in/empty");
    ASSERT_EQ(r.status, 0) << r.err;
    r = Cabx("list a.cab");
    ASSERT_EQ(r.status, 0) << r.err;
    // The size is looked for with the spaces in front of it, which pins the right-aligned column
    // and not just the digits.
    EXPECT_NE(r.out.find("    100000 "), std::string::npos) << r.out;
    // The path was given with slashes, but the cabinet stores it with backslashes; extraction
    // turns it back into folders.
    EXPECT_NE(r.out.find(" in\\sub\\small.txt\n"), std::string::npos) << r.out;
    r = Cabx("test a.cab");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "in\\big.bin: OK\nin\\sub\\small.txt: OK\nin\\empty: OK\n");
    // Without this, files from the pass before could satisfy the checks of this one. The
    // destination x/y is then two levels that extract has to make itself.
    fs::remove_all(dir_ / "x");
    r = Cabx("extract a.cab -d x/y");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadText(dir_ / "x/y/in/big.bin"), std::string(big.begin(), big.end()));
    EXPECT_EQ(ReadText(dir_ / "x/y/in/sub/small.txt"), "hi");
    EXPECT_TRUE(fs::exists(dir_ / "x/y/in/empty"));
  }
}

// The rate is the bytes done divided by the seconds: 3 MiB in 2 s gives 1.5 MiB/s, and 1536 KiB in
// 0.5 s gives 3.0. With zero seconds the line must show 0.0 rather than the result of a division
// by zero.
TEST(ProgressTest, LineShowsDoneTotalAndRate) {
  struct Case {
    uint64_t done, total;
    double seconds;
    const char* line;
  } cases[] = {
      {0, 0, 0, "extract: 0.0 of 0.0 MiB, 0.0 MiB/s"},
      {3 << 20, 12 << 20, 2, "extract: 3.0 of 12.0 MiB, 1.5 MiB/s"},
      {1536 << 10, 1536 << 10, 0.5, "extract: 1.5 of 1.5 MiB, 3.0 MiB/s"},
  };
  for (const Case& c : cases) EXPECT_EQ(cabx::FormatProgress("extract", c.done, c.total, c.seconds), c.line);
}

// Each command handles the same 3 MiB of file data, so the total reads 3.0 MiB for extract and
// test as well as for create, whatever the size of the cabinet.
TEST_F(CabxTest, ProgressOnlyOnATerminal) {
  WriteBytes(dir_ / "big.bin", cabtest::TestData(3 << 20, 7));
  ASSERT_EQ(Cabx("create -m none a.cab big.bin").status, 0);
  for (const char* command : {"extract a.cab -d x", "test a.cab", "create -m mszip b.cab big.bin"}) {
    SCOPED_TRACE(command);
    Result r = Cabx(command);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");  // not a terminal: silent
    // Under a pseudo-terminal the line is drawn in place and ended.
    r = Shell("script -qec \"'" + cabx_.string() + "' " + command + "\" /dev/null");
    // script copies what the terminal showed to its own output, so the progress line is in r.out
    // here. The first check finds a line drawn at any point, the second the final one that has
    // reached the total.
    EXPECT_NE(r.out.find("of 3.0 MiB"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("3.0 of 3.0 MiB"), std::string::npos) << r.out;
  }
}

// Several threads make the same cabinet as one, for a folder of several
// segments, with random bytes among the files.
TEST_F(CabxTest, CreateOnThreadsMakesTheSameCabinet) {
  fs::create_directories(dir_ / "in");
  const Bytes text = cabtest::TestData(700000, 42);
  Bytes noise(300000);
  std::mt19937 rng(43);
  // The generator has a fixed seed, so a difference between two cabinets cannot come from the
  // input.
  for (uint8_t& b : noise) b = uint8_t(rng());
  WriteBytes(dir_ / "in" / "text", text);
  WriteBytes(dir_ / "in" / "noise", noise);
  for (const char* method : {"lzx:15", "mszip", "quantum:15"}) {
    SCOPED_TRACE(method);
    // The job count goes into both the option and the file name, giving j1.cab and j3.cab from the
    // same input.
    for (const char* jobs : {"1", "3"}) {
      Result r = Cabx(std::string("create -m ") + method + " -j " + jobs + " j" + jobs +
                      ".cab in/text in/noise");
      ASSERT_EQ(r.status, 0) << r.err;
    }
    // The cabinets are compared byte for byte, so headers, block limits and compressed data must
    // not depend on the number of threads. Extracting one of them is then enough to check both.
    EXPECT_EQ(ReadText(dir_ / "j1.cab"), ReadText(dir_ / "j3.cab"));
    fs::remove_all(dir_ / "x");
    Result r = Cabx("extract j3.cab -d x");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadText(dir_ / "x/in/text"), std::string(text.begin(), text.end()));
    EXPECT_EQ(ReadText(dir_ / "x/in/noise"), std::string(noise.begin(), noise.end()));
  }
}

// None of the named files exist, so a run that got past its arguments would fail in another way.
// In the last case -j takes a.cab as its number, "create a.cab" has no input files, and mszip is
// given a parameter that it does not accept.
TEST_F(CabxTest, UsageErrorsExitWith2) {
  for (const char* args : {"", "frobnicate a.cab", "list", "create -m zstd a.cab f", "create a.cab",
                           "create -m mszip:3 a.cab f", "create -j 0 a.cab f", "create -j x a.cab f",
                           "create -j a.cab f"}) {
    EXPECT_EQ(Cabx(args).status, 2) << args;
  }
}

// The first two cabinets of the test set hold A, B (continued) and C.
void WriteSet(const fs::path& dir, const Bytes& data, uint16_t second_set_id) {
  // The data is one run of 4500 bytes: A is 0 to 999, B is 1000 to 3999 and C is 4000 to 4499. The
  // first cabinet ends at 3000, so B has 2000 bytes there and its last 1000 in the second.
  cabtest::CabLayout a;
  a.next = {{"b.cab", ""}};
  a.folders = {{0, {{Bytes(data.begin(), data.begin() + 3000), 3000}}}};
  // A file entry is name, size, offset in the folder and folder index. 0xFFFE in place of an index
  // means that the file continues in the next cabinet.
  a.files = {{"A", 1000, 0, 0}, {"dir\\B", 3000, 1000, 0xFFFE}};
  cabtest::CabLayout b;
  b.set_id = second_set_id;
  b.index = 1;
  b.previous = {{"a.cab", ""}};
  b.folders = {{0, {{Bytes(data.begin() + 3000, data.begin() + 4000), 1000}}},
               {0, {{Bytes(data.begin() + 4000, data.begin() + 4500), 500}}}};
  // B repeats its full size and its offset from the start of the whole folder, not of the part
  // stored here. 0xFFFD marks it as continued from the previous cabinet. C lies in this cabinet's
  // second folder, hence index 1.
  b.files = {{"dir\\B", 3000, 1000, 0xFFFD}, {"C", 500, 0, 1}};
  WriteBytes(dir / "a.cab", cabtest::BuildCabinet(a));
  WriteBytes(dir / "b.cab", cabtest::BuildCabinet(b));
}

TEST_F(CabxTest, ReadsTheWholeSetFromItsFirstCabinet) {
  Bytes data = cabtest::TestData(4500, 42);
  fs::create_directories(dir_ / "set");
  WriteSet(dir_ / "set", data, 0x1234);
  Result r = Cabx("list set/a.cab");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(" A\n"), std::string::npos);
  EXPECT_NE(r.out.find(" dir\\B\n"), std::string::npos);
  EXPECT_NE(r.out.find(" C\n"), std::string::npos);
  // B has an entry in both cabinets but must be listed once, so there are three lines and not
  // four.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3) << r.out;
  r = Cabx("test set/a.cab");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "A: OK\ndir\\B: OK\nC: OK\n");
  r = Cabx("extract set/a.cab -d out");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadText(dir_ / "out/dir/B"), std::string(data.begin() + 1000, data.begin() + 4000));
  EXPECT_EQ(ReadText(dir_ / "out/C"), std::string(data.begin() + 4000, data.end()));
}

// Three kinds of failure, each ending with status 1: a next cabinet with another set id, a next
// cabinet that is absent, and a block with a wrong checksum. In the first two the message must
// name b.cab, where the run stopped, and not the a.cab that was given.
TEST_F(CabxTest, FailuresNameTheEnginesErrorAndTheCabinet) {
  Bytes data = cabtest::TestData(4500, 43);
  fs::create_directories(dir_ / "set");
  WriteSet(dir_ / "set", data, 0x4321);  // b.cab belongs to another set
  Result r = Cabx("test set/a.cab");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "cabx: WrongCabinet in set/b.cab\n");

  fs::remove(dir_ / "set/b.cab");
  r = Cabx("extract set/a.cab -d out");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "cabx: CabinetNotFound in set/b.cab\n");

  cabtest::CabLayout bad;
  bad.folders = {{0, {{Bytes(100, 7), 100, cabtest::BlockLayout::Sum::kWrong}}}};
  bad.files = {{"f", 100, 0, 0}};
  WriteBytes(dir_ / "bad.cab", cabtest::BuildCabinet(bad));
  r = Cabx("test bad.cab");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "cabx: CorruptCabinet in bad.cab\n");
}

// The names climb out directly, start at a root with either separator, carry a drive letter, climb
// out after going down, or end in a dot. Each must be refused by its name before anything is
// written.
TEST_F(CabxTest, ExtractRefusesNamesThatLeaveTheFolder) {
  for (const char* name : {"..\\evil", "\\abs", "/abs", "C:evil", "a\\..\\..\\evil", "a\\."}) {
    SCOPED_TRACE(name);
    cabtest::CabLayout layout;
    layout.folders = {{0, {{Bytes(4, 'x'), 4}}}};
    layout.files = {{name, 4, 0, 0}};
    WriteBytes(dir_ / "evil.cab", cabtest::BuildCabinet(layout));
    // The destination is two levels deep, so that an escape would land inside the test folder,
    // where it can be seen: "..\\evil" and "a\\..\\..\\evil" would both become out/evil.
    Result r = Cabx("extract evil.cab -d out/inner");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("unsafe name"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "evil"));
    EXPECT_FALSE(fs::exists(dir_ / "out/evil"));
  }
}

// A link in the place of the file itself is replaced by a real file. A link in the place of a
// folder on the way makes the extraction fail, since following it would write outside the
// destination.
TEST_F(CabxTest, ExtractReplacesLinksAndNeverWritesThroughThem) {
  fs::create_directories(dir_ / "outside");
  WriteBytes(dir_ / "outside" / "victim", {'v'});
  fs::create_directories(dir_ / "out");
  fs::create_symlink(dir_ / "outside" / "victim", dir_ / "out" / "file");
  fs::create_symlink(dir_ / "outside", dir_ / "out" / "sub");
  auto cabinet_of = [](const char* name) {
    cabtest::CabLayout layout;
    layout.folders = {{0, {{Bytes(4, 'x'), 4}}}};
    layout.files = {{name, 4, 0, 0}};
    return cabtest::BuildCabinet(layout);
  };
  WriteBytes(dir_ / "file.cab", cabinet_of("file"));
  Result r = Cabx("extract file.cab -d out");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::is_symlink(dir_ / "out" / "file"));
  EXPECT_EQ(ReadText(dir_ / "out" / "file"), "xxxx");

  // The three names would overwrite a file behind the link, add a file there, and add a folder
  // there.
  for (const char* name : {"sub\\victim", "sub\\new", "sub\\deeper\\new"}) {
    SCOPED_TRACE(name);
    WriteBytes(dir_ / "sub.cab", cabinet_of(name));
    r = Cabx("extract sub.cab -d out");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot create the folder of out/sub/"), std::string::npos) << r.err;
  }
  EXPECT_EQ(ReadText(dir_ / "outside" / "victim"), "v");
  // Only victim may be left in the folder, so neither the new file nor the new sub-folder was
  // created through the link.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "outside"), fs::directory_iterator()), 1);
}

// Cabinets whose next names loop back or leave the folder: each run ends at
// once with the reason, and nothing outside the destination is written.
TEST_F(CabxTest, SetsThatLoopOrLeaveTheirFolderAreRefused) {
  fs::create_directories(dir_ / "set");
  // Builds a cabinet with one file of 100 bytes, named after its index, that announces next as its
  // successor. A folder of 0xFFFE makes the file continue there, so the next cabinet is wanted in
  // the middle of a file and not just after the last one.
  auto one_file = [](const std::string& next, uint16_t folder, uint16_t index) {
    cabtest::CabLayout layout;
    layout.index = index;
    layout.next = {{next, ""}};
    layout.folders = {{0, {{Bytes(100, 'd'), 100}}}};
    layout.files = {{"f" + std::to_string(index), 100, 0, folder}};
    return cabtest::BuildCabinet(layout);
  };
  // err holds the message after the common "cabx: WrongCabinet: ". The whole of standard error is
  // compared, so further output would fail the test too.
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, Bytes>> cabinets;
    std::string err;
  } cases[] = {
      {"names itself", {{"a.cab", one_file("a.cab", 0, 0)}},
       "set/a.cab names the next cabinet 'a.cab', which this run has read already"},
      {"names an earlier one", {{"a.cab", one_file("b.cab", 0, 0)}, {"b.cab", one_file("a.cab", 0, 1)}},
       "set/b.cab names the next cabinet 'a.cab', which this run has read already"},
      {"names itself by another link", {{"a.cab", one_file("alias.cab", 0, 0)}},
       "set/a.cab names the next cabinet 'alias.cab', which this run has read already"},
      {"a parent folder", {{"a.cab", one_file("../b.cab", 0, 0)}},
       "set/a.cab names the next cabinet '../b.cab', which is not a plain file name in its folder"},
      {"a parent folder mid-file", {{"a.cab", one_file("..\\b.cab", 0xFFFE, 0)}},
       "set/a.cab names the next cabinet '..\\b.cab', which is not a plain file name in its folder"},
      {"a sub-folder", {{"a.cab", one_file("sub/b.cab", 0, 0)}},
       "set/a.cab names the next cabinet 'sub/b.cab', which is not a plain file name in its folder"},
  };
  // This is a readable cabinet at the place where ../b.cab points. If the name were followed, its
  // file would appear in the destination, which the last check of the loop looks for.
  cabtest::CabLayout outside;  // b.cab outside the set's folder
  outside.index = 1;
  outside.folders = {{0, {{Bytes(100, 'o'), 100}}}};
  outside.files = {{"from-outside", 100, 0, 0}};
  WriteBytes(dir_ / "b.cab", cabtest::BuildCabinet(outside));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_ / "set");
    fs::remove_all(dir_ / "out");
    fs::create_directories(dir_ / "set");
    for (const auto& [name, bytes] : c.cabinets) WriteBytes(dir_ / "set" / name, bytes);
    // A second name for the same file. The run must recognise a cabinet it has read by the file's
    // identity, because comparing names would let alias.cab through.
    fs::create_hard_link(dir_ / "set" / "a.cab", dir_ / "set" / "alias.cab");
    Result r = Cabx("extract set/a.cab -d out");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "cabx: WrongCabinet: " + c.err + "\n");
    EXPECT_FALSE(fs::exists(dir_ / "out" / "from-outside"));
  }
}

// A set of three cabinets made by the test builder from one folder of each
// method: a file runs through all three, with a data block split at each
// cabinet boundary; cabx reads it back exactly.
TEST_F(CabxTest, ASetOfThreeRoundTripsForEveryMethod) {
  // That is 164840 bytes, or five full blocks and a sixth of 1000 bytes.
  const Bytes data = cabtest::TestData(5 * 32768 + 1000, 44);
  for (const char* method : {"none", "mszip", "lzx:17", "quantum:16"}) {
    SCOPED_TRACE(method);
    std::string why;
    std::unique_ptr<FolderEncoder> encoder = MakeFolderEncoder(method, &why);
    ASSERT_NE(encoder, nullptr) << why;
    std::vector<cabtest::BlockLayout> blocks;
    for (size_t pos = 0; pos < data.size(); pos += kFolderBlockSize) {
      const size_t n = std::min(kFolderBlockSize, data.size() - pos);
      cabtest::BlockLayout block;
      // The second argument tells the encoder that this is the folder's last block. One encoder
      // takes the blocks in order, because they belong to one folder even though three cabinets
      // share them.
      ASSERT_TRUE(encoder->EncodeBlock({data.data() + pos, n}, pos + n == data.size(), &block.data));
      block.uncompressed = uint16_t(n);
      blocks.push_back(std::move(block));
    }
    ASSERT_EQ(blocks.size(), 6u);
    // Blocks 2 and 4 are split: the first part carries cbUncomp 0.
    auto first_part = [](const cabtest::BlockLayout& b) {
      // The compressed bytes are cut in half. Only the part in the later cabinet carries the
      // uncompressed size, so a reader has to join both before it can decode the block.
      return cabtest::BlockLayout{Bytes(b.data.begin(), b.data.begin() + long(b.data.size() / 2)), 0};
    };
    auto second_part = [](const cabtest::BlockLayout& b) {
      return cabtest::BlockLayout{Bytes(b.data.begin() + long(b.data.size() / 2), b.data.end()),
                                  b.uncompressed};
    };
    const uint16_t type = encoder->TypeCompress();
    // The second file has the remaining 144840 bytes. It starts at 20000, inside block 0, and runs
    // through both split blocks to the end of the data.
    const uint32_t rest = uint32_t(data.size() - 20000);
    cabtest::CabLayout a, b, c;
    a.next = {{"b.cab", "disk 2"}};
    a.folders = {{type, {blocks[0], blocks[1], first_part(blocks[2])}}};
    a.files = {{"one", 20000, 0, 0}, {"dir\\two", rest, 20000, 0xFFFE}};
    b.index = 1;
    b.previous = {{"a.cab", "disk 1"}};
    b.next = {{"c.cab", "disk 3"}};
    b.folders = {{type, {second_part(blocks[2]), blocks[3], first_part(blocks[4])}}};
    // 0xFFFF says that the file comes from the previous cabinet and also continues in the next.
    // Size and offset are the same in all three entries.
    b.files = {{"dir\\two", rest, 20000, 0xFFFF}};
    c.index = 2;
    c.previous = {{"b.cab", "disk 2"}};
    c.folders = {{type, {second_part(blocks[4]), blocks[5]}}};
    c.files = {{"dir\\two", rest, 20000, 0xFFFD}};
    fs::remove_all(dir_ / "set");
    fs::remove_all(dir_ / "out");
    fs::create_directories(dir_ / "set");
    WriteBytes(dir_ / "set" / "a.cab", cabtest::BuildCabinet(a));
    WriteBytes(dir_ / "set" / "b.cab", cabtest::BuildCabinet(b));
    WriteBytes(dir_ / "set" / "c.cab", cabtest::BuildCabinet(c));
    Result r = Cabx("extract set/a.cab -d out");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadText(dir_ / "out" / "one"), std::string(data.begin(), data.begin() + 20000));
    EXPECT_EQ(ReadText(dir_ / "out" / "dir" / "two"), std::string(data.begin() + 20000, data.end()));
    r = Cabx("test set/a.cab");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "one: OK\ndir\\two: OK\n");
  }
}

// What a cabinet's header says about its place in the set.
struct SetHeader {
  // Bit 0 means that a previous cabinet is named and bit 1 that a next one is, so a middle cabinet
  // has 3.
  uint16_t flags = 0;
  std::vector<std::string> names;                        // prev, prev disk, next, next disk as flagged
  std::vector<std::pair<std::string, uint16_t>> files;  // name, iFolder
};

// Reads the header directly, without cabx's own reader, so that a mistake shared by its writer and
// reader would still show. The bytes must be a whole cabinet without reserved header space, since
// such space would push the strings away from offset 36.
SetHeader ReadSetHeader(const std::string& bytes) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  SetHeader h;
  h.flags = cab::Le16(p + 30);
  size_t at = 36;
  // Each flag brings two strings, the cabinet's name and its disk's name; with flags 3 there are
  // four, the previous pair first.
  const int strings = (h.flags & 1 ? 2 : 0) + (h.flags & 2 ? 2 : 0);
  for (int i = 0; i < strings; ++i) {
    h.names.emplace_back(bytes.c_str() + at);
    at += h.names.back().size() + 1;
  }
  // The file entries start at the offset stored in the header. Each has 16 fixed bytes, with the
  // folder index at byte 8, and then a name ended by a zero byte, so the next entry is found only
  // by measuring the name.
  at = cab::Le32(p + 16);
  for (unsigned i = 0; i < cab::Le16(p + 28); ++i) {
    std::string name(bytes.c_str() + at + 16);
    h.files.push_back({name, cab::Le16(p + at + 8)});
    at += 16 + name.size() + 1;
  }
  return h;
}

// cabx create -s writes a set that cabx reads back: a file split across all
// three cabinets, each cabinet naming its neighbours and their disks.
TEST_F(CabxTest, CreateSplitsIntoASetThatReadsBackForEveryMethod) {
  std::mt19937 random(45);
  Bytes big(90000);  // incompressible, so every method needs three cabinets of 40000
  for (uint8_t& b : big) b = uint8_t(random());
  WriteBytes(dir_ / "big", big);
  WriteBytes(dir_ / "small", {'h', 'i'});
  WriteBytes(dir_ / "empty", {});
  for (const char* method : {"none", "mszip", "lzx:17", "quantum:16"}) {
    SCOPED_TRACE(method);
    fs::remove_all(dir_ / "set");
    fs::remove_all(dir_ / "out");
    fs::create_directories(dir_ / "set");
    Result r = Cabx(std::string("create -m ") + method + " -s 40000 set/up.cab small big empty");
    ASSERT_EQ(r.status, 0) << r.err;
    // The later cabinets get their number before the extension, up2.cab and up3.cab. A fourth
    // would mean that space was wasted in the first three.
    ASSERT_FALSE(fs::exists(dir_ / "set/up4.cab"));
    SetHeader headers[3];
    const char* names[3] = {"up.cab", "up2.cab", "up3.cab"};
    for (int i = 0; i < 3; ++i) {
      const std::string bytes = ReadText(dir_ / "set" / names[i]);
      // The fixed header must be there before its fields are read; a cabinet that was not written
      // reads as empty and stops the test here.
      ASSERT_GT(bytes.size(), 36u);
      EXPECT_LE(bytes.size(), 40000u);
      // The header's size field at offset 8 has to match the real length of the file.
      EXPECT_EQ(cab::Le32(reinterpret_cast<const uint8_t*>(bytes.data()) + 8), bytes.size());
      headers[i] = ReadSetHeader(bytes);
    }
    using Names = std::vector<std::string>;
    using Files = std::vector<std::pair<std::string, uint16_t>>;
    EXPECT_EQ(headers[0].flags, 0x0002);
    EXPECT_EQ(headers[0].names, (Names{"up2.cab", "disk 2"}));
    // The empty file comes first although it was named last, while small and big keep their order.
    // Only big crosses the boundary, so only big has 0xFFFE.
    EXPECT_EQ(headers[0].files, (Files{{"empty", 0}, {"small", 0}, {"big", 0xFFFE}}));
    EXPECT_EQ(headers[1].flags, 0x0003);
    EXPECT_EQ(headers[1].names, (Names{"up.cab", "disk 1", "up3.cab", "disk 3"}));
    EXPECT_EQ(headers[1].files, (Files{{"big", 0xFFFF}}));
    EXPECT_EQ(headers[2].flags, 0x0001);
    EXPECT_EQ(headers[2].names, (Names{"up2.cab", "disk 2"}));
    EXPECT_EQ(headers[2].files, (Files{{"big", 0xFFFD}}));

    r = Cabx("list set/up.cab");
    ASSERT_EQ(r.status, 0) << r.err;
    // big has an entry in each of the three cabinets but must be listed once.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3) << r.out;
    r = Cabx("test set/up.cab");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "empty: OK\nsmall: OK\nbig: OK\n");
    r = Cabx("extract set/up.cab -d out");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadText(dir_ / "out/big"), std::string(big.begin(), big.end()));
    EXPECT_EQ(ReadText(dir_ / "out/small"), "hi");
    EXPECT_TRUE(fs::exists(dir_ / "out/empty"));
  }
}

// The folder that crosses a boundary ends with the files that crossed, and
// d, which starts after them, starts a folder of the second cabinet: a run
// from that cabinet reads d and skips the files continued from the first.
TEST_F(CabxTest, ACreatedSetReadsFromItsSecondCabinet) {
  std::mt19937 random(46);
  Bytes data(75000);
  for (uint8_t& b : data) b = uint8_t(random());
  // The files have 30000, 20000, 20000 and 5000 bytes. A first cabinet of 40000 runs out in the
  // second block, bytes 32768 to 65535, which holds the end of b and the start of c; so both of
  // them continue, while d begins later.
  const size_t cuts[] = {0, 30000, 50000, 70000, 75000};
  for (int i = 0; i < 4; ++i) {
    WriteBytes(dir_ / std::string(1, char('a' + i)),
               Bytes(data.begin() + long(cuts[i]), data.begin() + long(cuts[i + 1])));
  }
  for (const char* method : {"none", "mszip", "lzx:15", "quantum:15"}) {
    SCOPED_TRACE(method);
    fs::remove_all(dir_ / "set");
    fs::create_directories(dir_ / "set");
    Result r = Cabx(std::string("create -m ") + method + " -s 40000 set/x a b c d");
    ASSERT_EQ(r.status, 0) << r.err;
    // The name has no extension, so the number simply goes at its end.
    ASSERT_TRUE(fs::exists(dir_ / "set/x2"));
    ASSERT_FALSE(fs::exists(dir_ / "set/x3"));
    // Folder 0 of this cabinet is the rest of the one that crossed the boundary, so d has index 1.
    EXPECT_EQ(ReadSetHeader(ReadText(dir_ / "set/x2")).files,
              (std::vector<std::pair<std::string, uint16_t>>{{"b", 0xFFFD}, {"c", 0xFFFD}, {"d", 1}}));
    // Starting here, the beginnings of b and c are out of reach. They are skipped without an error
    // and the run still succeeds.
    r = Cabx("test set/x2");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "d: OK\n");
    r = Cabx("test set/x");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "a: OK\nb: OK\nc: OK\nd: OK\n");
  }
}

// A size of 1000 is a valid argument that turns out too small for the data, so it ends with 1 like
// other failed runs. The sizes below are rejected as arguments and give 2; 4294967296 is 2 to the
// power of 32, the first value that does not fit the 32-bit size field.
TEST_F(CabxTest, CreateRefusesASetSizeTooSmallForABlock) {
  WriteBytes(dir_ / "f", cabtest::TestData(5000, 48));
  Result r = Cabx("create -m none -s 1000 s.cab f");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("choose a larger -s"), std::string::npos) << r.err;
  for (const char* size : {"0", "x", "4294967296", "-5"}) {
    EXPECT_EQ(Cabx(std::string("create -s ") + size + " s.cab f").status, 2) << size;
  }
}

// Many small files and a few large ones over cabinets of several sizes: split
// blocks then hold several files, each of which continues; every file reads
// back, and a run from any cabinet of the set succeeds.
TEST_F(CabxTest, CreatedSetsOfManyFilesReadBack) {
  std::mt19937 random(49);
  std::vector<std::pair<std::string, Bytes>> files;
  std::string names;
  for (int i = 0; i < 150; ++i) {
    // Files 7, 57 and 107 have 45000 bytes, more than one block; the others have 0 to 1499, so
    // many of them share a block.
    const size_t size = i % 50 == 7 ? 45000 : random() % 1500;
    Bytes data(size);
    // Files with an odd number use all byte values and hardly shrink. Those with an even number
    // use 16 values, so a compressing method can save about half.
    for (uint8_t& b : data) b = uint8_t(random() % (i % 2 ? 256 : 16));
    files.push_back({"f" + std::to_string(i), std::move(data)});
    WriteBytes(dir_ / files.back().first, files.back().second);
    // Each name brings its own leading space, so the list can be appended straight to the
    // cabinet's name in the command.
    names += " " + files.back().first;
  }
  for (const char* method : {"none", "mszip", "lzx:16", "quantum:16"}) {
    for (const char* size : {"40000", "54321"}) {
      SCOPED_TRACE(std::string(method) + " " + size);
      fs::remove_all(dir_ / "set");
      fs::remove_all(dir_ / "out");
      fs::create_directories(dir_ / "set");
      Result r = Cabx(std::string("create -m ") + method + " -s " + size + " set/m.cab" + names);
      ASSERT_EQ(r.status, 0) << r.err;
      r = Cabx("extract set/m.cab -d out");
      ASSERT_EQ(r.status, 0) << r.err;
      for (const auto& [name, data] : files) {
        ASSERT_EQ(ReadText(dir_ / "out" / name), std::string(data.begin(), data.end())) << name;
      }
      int cabinets = 0;
      for (const auto& entry : fs::directory_iterator(dir_ / "set")) {
        ++cabinets;
        EXPECT_LE(fs::file_size(entry.path()), std::stoull(size));
        // A start in the middle of the set must also succeed, with files that began in an earlier
        // cabinet skipped.
        r = Cabx("test set/" + entry.path().filename().string());
        EXPECT_EQ(r.status, 0) << entry.path() << r.err;
      }
      // The three large files have odd numbers and so do not compress. Their 135000 bytes alone
      // need three cabinets of 54321 bytes, and four of 40000.
      EXPECT_GE(cabinets, 3);
    }
  }
}

}  // namespace
