// create: writes one cabinet with one folder holding the given files,
// compressed on -j threads (by default one per processor), or with -s a set
// of cabinets (set_writer.h).
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "cabinet/byte_order.h"
#include "cabinet/checksum.h"
#include "cabinet/dos_time.h"
#include "cabinet/encode/folder_encoder.h"
#include "cabinet/encode/segment_pipeline.h"
#include "cabinet/stored_name.h"
#include "tools/cabx/commands.h"
#include "tools/cabx/create_input.h"
#include "tools/cabx/set_writer.h"

namespace cabx {
namespace {

// The header has no optional fields, so the first file record starts at 36 + 8 = 44, the offset
// Directory stores.
constexpr size_t kHeaderSize = 36;
constexpr size_t kFolderSize = 8;
constexpr size_t kMaxName = 255;

using Input = CreateInput;

using cab::AppendLe16;
using cab::AppendLe32;

int Fail(const std::string& why) {
  std::fprintf(stderr, "cabx: %s\n", why.c_str());
  return 1;
}

// Checks every path before any output is opened, so a bad name or file stops the command early.
// The sizes taken here go into the file records, and CreateCommand later reads exactly that many
// bytes from each file.
bool Collect(const Args& files, bool one_cabinet, std::vector<Input>* inputs, uint64_t* total,
             std::string* why) {
  for (const std::string& path : files) {
    std::optional<std::string> relative = cab::StoredNameToPath(path);
    if (!relative || relative->size() > kMaxName) {
      *why = "cannot store the name '" + path + "' (absolute, '..', or too long)";
      return false;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      *why = "cannot read " + path + ": " + (errno ? std::strerror(errno) : "not a file");
      return false;
    }
    // A folder record counts its blocks in 16 bits, so one folder holds at most 65535 blocks of
    // data.
    if (uint64_t(st.st_size) > uint64_t(0xFFFF) * kFolderBlockSize) {
      *why = path + " is too large for a cabinet folder";
      return false;
    }
    std::string stored = *relative;
    for (char& ch : stored) {
      if (ch == '/') ch = '\\';
    }
    // The read-only bit is added when the owner has no write permission, giving 0x21.
    uint16_t attributes = 0x20;  // archive
    if (!(st.st_mode & S_IWUSR)) attributes |= 0x01;
    *total += uint64_t(st.st_size);
    inputs->push_back({path, stored, uint32_t(st.st_size), cab::LocalTimeToDos(st.st_mtime), attributes});
  }
  // The file count and the block count are both 16-bit fields. With -s the inputs are spread over
  // several cabinets, so these totals are not checked here.
  if (one_cabinet && (inputs->size() > 0xFFFF || *total > uint64_t(0xFFFF) * kFolderBlockSize)) {
    *why = "too many files or too much data for one cabinet";
    return false;
  }
  return true;
}

// Ten characters are enough for 4294967295 and keep std::stoull from overflowing. 9999999999
// passes the length test but fails the range test, and 0 is refused because CreateCommand uses it
// for one cabinet.
bool ParseSplitSize(const std::string& text, uint64_t* size) {
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  *size = std::stoull(text);
  return *size > 0 && *size <= 0xFFFFFFFF;
}

// The header, the folder record and the file records.
std::vector<uint8_t> Directory(const std::vector<Input>& inputs, uint64_t total, uint16_t type) {
  // The file records are built first because the header needs their length: one file named a.txt
  // takes 16 + 6 = 22 bytes, so the data starts at 44 + 22 = 66.
  std::vector<uint8_t> files;
  uint32_t offset = 0;
  for (const Input& in : inputs) {
    AppendLe32(files, in.size);
    // Where the file starts in the folder's uncompressed data: files of 100 and 50 bytes get
    // offsets 0 and 100.
    AppendLe32(files, offset);
    // Index of the folder that holds the file; there is only one.
    AppendLe16(files, 0);
    AppendLe16(files, in.stamp.date);
    AppendLe16(files, in.stamp.time);
    AppendLe16(files, in.attributes);
    files.insert(files.end(), in.stored.begin(), in.stored.end());
    files.push_back(0);
    offset += in.size;
  }
  std::vector<uint8_t> out = {'M', 'S', 'C', 'F'};
  AppendLe32(out, 0);
  AppendLe32(out, 0);  // cbCabinet, written at the end
  AppendLe32(out, 0);
  AppendLe32(out, uint32_t(kHeaderSize + kFolderSize));
  AppendLe32(out, 0);
  out.push_back(3);
  out.push_back(1);
  AppendLe16(out, 1);
  AppendLe16(out, uint16_t(inputs.size()));
  AppendLe16(out, 0);  // flags
  AppendLe16(out, 0);  // setID
  AppendLe16(out, 0);  // iCabinet
  AppendLe32(out, uint32_t(kHeaderSize + kFolderSize + files.size()));
  // Rounds up, so a last partial block counts as one and an empty total gives 0 blocks.
  AppendLe16(out, uint16_t((total + kFolderBlockSize - 1) / kFolderBlockSize));
  AppendLe16(out, type);
  out.insert(out.end(), files.begin(), files.end());
  return out;
}

// Writes each compressed block with its CFDATA record.
class BlockWriter {
 public:
  explicit BlockWriter(std::FILE* out) : out_(out) {}

  bool Write(std::span<const uint8_t> packed, size_t uncompressed) {
    // The record stores the packed length in 16 bits; a longer block would be cut to a wrong
    // length.
    if (packed.size() > 0xFFFF) return false;
    std::vector<uint8_t> record;
    AppendLe32(record, 0);
    AppendLe16(record, uint32_t(packed.size()));
    AppendLe16(record, uint32_t(uncompressed));
    // The checksum runs over the packed data first, and that result seeds the sum over the two
    // length fields. It then replaces the four zero bytes at the front, low byte first.
    uint32_t sum = cab::Checksum(record.data() + 4, 4, cab::Checksum(packed.data(), packed.size(), 0));
    for (int i = 0; i < 4; ++i) record[i] = uint8_t(sum >> (8 * i));
    return std::fwrite(record.data(), 1, record.size(), out_) == record.size() &&
           std::fwrite(packed.data(), 1, packed.size(), out_) == packed.size();
  }

 private:
  std::FILE* out_;
};

// Parses the -j argument: 1 to 256 threads.
bool ParseThreads(const std::string& text, int* threads) {
  // The end test refuses trailing text such as 4x, and a number too large for an int comes back as
  // an error in ec.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *threads);
  return ec == std::errc() && end == text.data() + text.size() && *threads >= 1 && *threads <= 256;
}

}  // namespace

int CreateCommand(const Args& args) {
  std::string method = "mszip";
  uint64_t split_size = 0;  // 0: one cabinet
  // hardware_concurrency may return 0 when the count is unknown.
  int threads = int(std::max(1u, std::thread::hardware_concurrency()));
  size_t i = 0;
  // Options come in pairs before the cabinet name, and a repeated one overrides the earlier value.
  // An option without a value ends the loop and is caught by the argument count below.
  for (; i + 1 < args.size() && (args[i] == "-m" || args[i] == "-s" || args[i] == "-j"); i += 2) {
    if (args[i] == "-m") {
      method = args[i + 1];
    } else if (args[i] == "-j") {
      if (!ParseThreads(args[i + 1], &threads)) {
        std::fprintf(stderr, "cabx: -j takes a number of threads, 1 to 256\n");
        return Usage();
      }
    } else if (!ParseSplitSize(args[i + 1], &split_size)) {
      std::fprintf(stderr, "cabx: -s takes a cabinet size in bytes, at most 4294967295\n");
      return Usage();
    }
  }
  // At least the cabinet name and one file must remain.
  if (args.size() < i + 2) return Usage();
  std::string why;
  // Made before the files are looked at, so an unknown method is a usage error with -s too,
  // although the set writer takes the method by name.
  std::unique_ptr<FolderEncoder> encoder = MakeFolderEncoder(method, &why);
  if (!encoder) {
    std::fprintf(stderr, "cabx: %s\n", why.c_str());
    return Usage();
  }
  const std::string& cabinet = args[i];
  std::vector<Input> inputs;
  uint64_t total = 0;
  if (!Collect(Args(args.begin() + long(i) + 1, args.end()), split_size == 0, &inputs, &total, &why)) {
    return Fail(why);
  }
  ProgressLine progress("create", total);
  // A failure ends the progress line before its message.
  auto fail = [&progress](const std::string& reason) {
    progress.Finish();
    return Fail(reason);
  };
  if (split_size != 0) {
    if (!WriteCabinetSet(cabinet, inputs, method, split_size, progress, &why)) return fail(why);
    progress.Finish();
    return 0;
  }

  std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(cabinet.c_str(), "wb"), std::fclose);
  if (!out) return fail("cannot create " + cabinet + ": " + std::strerror(errno));
  // Written with a cabinet size of 0, since the packed size is known only after the last block.
  std::vector<uint8_t> directory = Directory(inputs, total, encoder->TypeCompress());
  if (std::fwrite(directory.data(), 1, directory.size(), out.get()) != directory.size()) {
    return fail("cannot write " + cabinet);
  }
  BlockWriter blocks(out.get());
  // Progress counts uncompressed bytes, the same unit as total. The callback holds references to
  // blocks and progress, so both are declared before the pipeline and outlive it.
  SegmentPipeline writer(*encoder, threads, total, [&blocks, &progress](std::span<const uint8_t> packed, size_t n) {
    progress.Add(n);
    return blocks.Write(packed, n);
  });
  std::vector<uint8_t> chunk(1 << 20);
  for (const Input& in : inputs) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(in.path.c_str(), "rb"), std::fclose);
    if (!file) return fail("cannot read " + in.path + ": " + std::strerror(errno));
    uint64_t left = in.size;
    while (left > 0) {
      // Reads no more than the recorded size, so a file that has grown still matches its record.
      // One that has shrunk gives 0 bytes early and fails.
      size_t n = std::fread(chunk.data(), 1, std::min<uint64_t>(left, chunk.size()), file.get());
      if (n == 0) return fail("cannot read " + in.path + ": it changed while being stored");
      if (!writer.Add({chunk.data(), n})) return fail("compression failed");
      left -= n;
    }
  }
  if (!writer.Finish()) return fail("compression failed");
  progress.Finish();
  // Taken after Finish so that the last blocks are counted; the position at the end of the output
  // is the cabinet size.
  long size = std::ftell(out.get());
  uint8_t size_bytes[4] = {uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)};
  // The size field is at offset 8, after the signature and a reserved field; a size of 300 is
  // stored as 2C 01 00 00. The file is closed here by hand because buffered data may fail to reach
  // the disk only at fclose, and release keeps the pointer from closing it again.
  if (size < 0 || std::fseek(out.get(), 8, SEEK_SET) != 0 ||
      std::fwrite(size_bytes, 1, 4, out.get()) != 4 || std::fclose(out.release()) != 0) {
    return fail("cannot write " + cabinet);
  }
  return 0;
}

}  // namespace cabx
