/*
 * Lays the input files end to end as one stream, compresses it block by block and packs the blocks
 * into cabinet files of limited size. SetWriter::Write drives the work: it starts folders, pulls
 * blocks from StreamReader and adds file entries and data records to a Cabinet held in memory,
 * which CloseCabinet writes out in one go. The size of the cabinet is tracked as it grows, and
 * room is checked before a block is read, because the reader moves only forward. When a block does
 * not fit, NextCabinet closes the current cabinet and carries the unfinished files into a new one.
 */
#include "tools/cabx/set_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "cabinet/byte_order.h"
#include "cabinet/checksum.h"
#include "cabinet/encode/folder_encoder.h"

namespace cabx {
namespace {

using cab::AppendLe16;
using cab::AppendLe32;

// Sizes of the fixed parts of the records. Names vary in length and are counted apart, in
// names_bytes and FileRecordSize. They must match what CloseCabinet and AppendDataRecord emit, or
// the offsets and the size limit go wrong.
constexpr uint64_t kHeaderSize = 36;
constexpr uint64_t kFolderRecordSize = 8;
constexpr uint64_t kFileRecordSize = 16;
constexpr uint64_t kDataRecordSize = 8;
// A folder record counts its blocks in 16 bits, which caps the data of one folder.
constexpr uint64_t kMaxFolderData = uint64_t(0xFFFF) * kFolderBlockSize;
// These three values take the place of a folder index in a file's record when its data crosses a
// cabinet boundary.
constexpr uint16_t kFromPrevious = 0xFFFD;
constexpr uint16_t kToNext = 0xFFFE;
constexpr uint16_t kBoth = 0xFFFF;

// A file of the stream: the inputs laid end to end, empty files first.
struct StreamFile {
  const CreateInput* input;
  uint64_t start;
  uint64_t end() const { return start + input->size; }
};

// The part of a folder that lies in one cabinet. When a folder is carried on, the next cabinet
// gets a new part with the same start and its own block count.
struct FolderPart {
  FolderPart(uint16_t folder_type, uint64_t folder_start) : type(folder_type), start(folder_start) {}
  uint16_t type;
  uint64_t start;  // the folder's offset in the stream; file offsets count from it
  uint16_t blocks = 0;
  std::vector<uint8_t> data;  // CFDATA records
};

struct FileEntry {
  // Points into SetWriter::files_, which must not grow once the constructor is done.
  const StreamFile* file;
  // Index into Cabinet::folders, also for files that cross a boundary; CloseCabinet swaps in the
  // special value when it writes the record.
  uint16_t folder;
  bool from_previous;
};

struct Cabinet {
  unsigned index;
  std::vector<FolderPart> folders;
  std::vector<FileEntry> files;
  // Counts the 8-byte record headers as well as the packed bytes.
  uint64_t data_bytes = 0;
  uint64_t data_end = 0;  // stream offset where this cabinet's whole blocks end
  uint64_t names_bytes = 0;
  uint64_t files_bytes = 0;
  // The size the file would have if closed now, including the room OpenCabinet keeps for the next
  // cabinet's names.
  uint64_t Size() const {
    return kHeaderSize + names_bytes + kFolderRecordSize * folders.size() + files_bytes +
           data_bytes;
  }
};

std::string FileName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DiskName(unsigned index) { return "disk " + std::to_string(index + 1); }

uint64_t NamesSize(const std::string& cabinet, const std::string& disk) {
  return cabinet.size() + 1 + disk.size() + 1;
}

void AppendText(std::vector<uint8_t>& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

// The checksum covers the packed bytes first and then the two size fields, so it is computed last
// and patched over the zero put in its place. An uncompressed value of 0 marks the first part of a
// split block.
void AppendDataRecord(FolderPart& folder, const uint8_t* data, size_t size, uint16_t uncompressed) {
  std::vector<uint8_t> record;
  AppendLe32(record, 0);
  AppendLe16(record, uint32_t(size));
  AppendLe16(record, uncompressed);
  const uint32_t sum = cab::Checksum(record.data() + 4, 4, cab::Checksum(data, size, 0));
  for (int i = 0; i < 4; ++i) record[i] = uint8_t(sum >> (8 * i));
  folder.data.insert(folder.data.end(), record.begin(), record.end());
  folder.data.insert(folder.data.end(), data, data + size);
  ++folder.blocks;
}

// Reads the stream of files front to back.
class StreamReader {
 public:
  explicit StreamReader(const std::vector<StreamFile>& files) : files_(files) {}

  // Fills one block from as many files as it takes: with 100 bytes left in one file and a count of
  // 300, the other 200 come from the next. The open file and left_ carry over to the following
  // call.
  bool Read(uint64_t count, std::vector<uint8_t>* out, std::string* why) {
    out->clear();
    while (out->size() < count) {
      if (!file_ || left_ == 0) {
        while (next_ < files_.size() && files_[next_].input->size == 0) ++next_;
        if (next_ == files_.size()) {
          *why = "internal error: read past the stored files";
          return false;
        }
        current_ = files_[next_++].input;
        // Resetting also closes the previous file, so at most one input is open at a time.
        file_.reset(std::fopen(current_->path.c_str(), "rb"));
        if (!file_) {
          *why = "cannot read " + current_->path + ": " + std::strerror(errno);
          return false;
        }
        // Taken from the recorded size, not the file's present one, because the offsets of all
        // later files were worked out from it.
        left_ = current_->size;
      }
      const size_t old = out->size();
      const size_t want = size_t(std::min<uint64_t>(count - old, left_));
      out->resize(old + want);
      if (std::fread(out->data() + old, 1, want, file_.get()) != want) {
        *why = "cannot read " + current_->path + ": it changed while being stored";
        return false;
      }
      left_ -= want;
    }
    return true;
  }

 private:
  const std::vector<StreamFile>& files_;
  size_t next_ = 0;
  const CreateInput* current_ = nullptr;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_{nullptr, std::fclose};
  uint64_t left_ = 0;
};

class SetWriter {
 public:
  SetWriter(const std::string& first, const std::vector<CreateInput>& inputs, std::string method,
            uint64_t max_size, ProgressLine& progress)
      : first_(first), method_(std::move(method)), max_size_(max_size), progress_(progress), reader_(files_) {
    uint64_t start = 0;
    // Empty files share offset 0, so the files with data follow them without gaps: sizes 5, 0, 7
    // become 0, 5, 7 with starts 0, 0, 5.
    for (int pass = 0; pass < 2; ++pass) {  // empty files first
      for (const CreateInput& in : inputs) {
        if ((in.size == 0) != (pass == 0)) continue;
        files_.push_back({&in, start});
        start += in.size;
      }
    }
    total_ = start;
    uint32_t id = 2166136261u;  // the set id: a hash of the stored names and sizes
    for (const StreamFile& f : files_) {
      for (char ch : f.input->stored) id = (id ^ uint8_t(ch)) * 16777619u;
      id = (id ^ f.input->size) * 16777619u;
    }
    // The upper half is folded into the lower, as the header holds 16 bits. Paths and times play
    // no part, so equal names and sizes in the same order give the same id.
    set_id_ = uint16_t(id ^ (id >> 16));
  }

  // Each turn of the loop places one block, or closes a full cabinet and tries the same block
  // again. The folder record and file entries are added only once the block is known to go into
  // this cabinet.
  bool Write(std::string* why) {
    OpenCabinet(0);
    size_t file = 0;
    for (; file < files_.size() && files_[file].input->size == 0; ++file) {
      AddFile(&files_[file], 0, false);
    }
    if (total_ == 0) {
      // With no data at all, the entries still refer to folder 0, so a folder without blocks is
      // made for them.
      if (!StartFolder(0, why)) return false;
      cabinet_.folders.emplace_back(encoder_->TypeCompress(), 0);
      return FitsEmpty(why) && CloseCabinet(false, why);
    }
    uint64_t pos = 0;
    std::vector<uint8_t> block, packed;
    while (pos < total_) {
      if (pos == folder_end_ && !StartFolder(pos, why)) return false;
      const uint64_t end = std::min(pos + kFolderBlockSize, folder_end_);
      // Start offsets tell folders apart. A folder carried over by NextCabinet has the same start
      // and so gets no second record.
      const bool new_folder = cabinet_.folders.empty() || cabinet_.folders.back().start != folder_start_;
      const std::vector<const StreamFile*> added = FilesToAdd(pos, end);
      uint64_t growth = new_folder ? kFolderRecordSize : 0;
      for (const StreamFile* f : added) growth += FileRecordSize(*f);
      // The block needs its record and at least one packed byte here, on top of the new folder and
      // file records. The file count is a 16-bit field, so it can also end a cabinet early.
      if (cabinet_.Size() + growth + kDataRecordSize + 1 > max_size_ ||
          cabinet_.files.size() + added.size() > 0xFFFF) {
        // A cabinet without data that is already too full would be no better after another change
        // of cabinet; stopping here keeps the loop from running forever.
        if (cabinet_.data_bytes == 0) return TooSmall(why);
        if (!NextCabinet(pos, why)) return false;
        // Nothing has been read yet, so the same position is tried again; if no file crossed,
        // folder_end_ is now pos and a new folder starts.
        continue;
      }
      if (!reader_.Read(end - pos, &block, why)) return false;
      if (!encoder_->EncodeBlock(block, end == folder_end_, &packed) || packed.size() > 0xFFFF) {
        *why = "compression failed";
        return false;
      }
      progress_.Add(end - pos);
      if (new_folder) cabinet_.folders.emplace_back(encoder_->TypeCompress(), folder_start_);
      for (const StreamFile* f : added) AddFile(f, uint16_t(cabinet_.folders.size() - 1), false);
      // Cannot wrap below zero: the added records are the growth checked above, so at least 9
      // bytes remain.
      const uint64_t room = max_size_ - cabinet_.Size();
      const uint16_t uncompressed = uint16_t(end - pos);
      if (kDataRecordSize + packed.size() <= room) {
        Append(packed.data(), packed.size(), uncompressed);
        cabinet_.data_end = end;
      } else {
        // Split: the first part fills this cabinet, the rest opens the next.
        const size_t head = size_t(room - kDataRecordSize);
        Append(packed.data(), head, 0);
        // Passes pos, not end: the split block counts as unfinished here, so every file with data
        // in it crosses.
        if (!NextCabinet(pos, why)) return false;
        // The carried file records have taken space in the new cabinet, and a block is split only
        // once, so the whole rest must fit.
        if (cabinet_.Size() + kDataRecordSize + packed.size() - head > max_size_) return TooSmall(why);
        Append(packed.data() + head, packed.size() - head, uncompressed);
        cabinet_.data_end = end;
      }
      pos = end;
    }
    return CloseCabinet(false, why);
  }

 private:
  // The files with data in [pos, end) that the cabinet does not hold yet.
  std::vector<const StreamFile*> FilesToAdd(uint64_t pos, uint64_t end) const {
    std::vector<const StreamFile*> added;
    for (size_t i = next_file_; i < files_.size() && files_[i].start < end; ++i) {
      // Leaves out the empty files, which Write has added already and whose end is never past pos.
      if (files_[i].end() > pos) added.push_back(&files_[i]);
    }
    return added;
  }

  static uint64_t FileRecordSize(const StreamFile& f) {
    return kFileRecordSize + f.input->stored.size() + 1;
  }

  void AddFile(const StreamFile* f, uint16_t folder, bool from_previous) {
    cabinet_.files.push_back({f, folder, from_previous});
    cabinet_.files_bytes += FileRecordSize(*f);
    // Empty files do not move the mark. Crossing files added again in order bring it back to where
    // it was, since the last of them is the last file placed.
    if (f->input->size > 0) next_file_ = size_t(f - files_.data()) + 1;
  }

  void Append(const uint8_t* data, size_t size, uint16_t uncompressed) {
    FolderPart& folder = cabinet_.folders.back();
    const size_t before = folder.data.size();
    AppendDataRecord(folder, data, size, uncompressed);
    cabinet_.data_bytes += folder.data.size() - before;
  }

  // A new folder at `pos` (a file's start) holding whole files, as many as
  // one folder can.
  bool StartFolder(uint64_t pos, std::string* why) {
    // Each folder gets a fresh encoder, while a folder that runs on into another cabinet keeps its
    // encoder.
    encoder_ = MakeFolderEncoder(method_, why);
    if (!encoder_) return false;
    folder_start_ = pos;
    folder_end_ = pos;
    for (size_t i = next_file_; i < files_.size(); ++i) {
      // Passes over the empty files that still precede next_file_ when the folder does not start
      // at 0; files are otherwise in stream order.
      if (files_[i].start < pos) continue;
      if (files_[i].end() - pos > kMaxFolderData) break;
      folder_end_ = files_[i].end();
    }
    return true;
  }

  void OpenCabinet(unsigned index) {
    cabinet_ = Cabinet{};
    cabinet_.index = index;
    if (index > 0) cabinet_.names_bytes += NamesSize(FileName(SetCabinetPath(first_, index - 1)), DiskName(index - 1));
    // Room for the next names is kept until the cabinet is known to be the last.
    cabinet_.names_bytes += NamesSize(FileName(SetCabinetPath(first_, index + 1)), DiskName(index + 1));
  }

  // Ends the cabinet at stream offset `pos` (its whole blocks end there) and
  // opens the next, carrying on the folder when files cross the boundary.
  bool NextCabinet(uint64_t pos, std::string* why) {
    std::vector<const StreamFile*> crossing;
    for (const FileEntry& e : cabinet_.files) {
      if (e.file->end() > pos) crossing.push_back(e.file);
    }
    if (crossing.empty()) {
      folder_end_ = pos;  // the folder ends with the cabinet
    } else {
      // Files are held in stream order, so the last one crossing also ends last. This pulls the
      // folder's end back from what StartFolder chose, and later files go into a new folder.
      folder_end_ = crossing.back()->end();
    }
    // Read before OpenCabinet replaces the cabinet, for the folder's continuation must state the
    // same compression type.
    const uint16_t type = cabinet_.folders.back().type;
    if (!CloseCabinet(true, why)) return false;
    OpenCabinet(cabinet_.index + 1);
    if (!crossing.empty()) {
      // Keeps the original start, so that offsets of carried files stay the same in both cabinets
      // and Write sees the folder as already present.
      cabinet_.folders.emplace_back(type, folder_start_);
      for (const StreamFile* f : crossing) AddFile(f, 0, true);
    }
    return true;
  }

  bool CloseCabinet(bool has_next, std::string* why) {
    if (!has_next) {
      // Gives back the room kept for the next names before any offset is computed, since they will
      // not be written.
      cabinet_.names_bytes -=
          NamesSize(FileName(SetCabinetPath(first_, cabinet_.index + 1)), DiskName(cabinet_.index + 1));
    }
    const unsigned index = cabinet_.index;
    std::vector<uint8_t> files;
    for (const FileEntry& e : cabinet_.files) {
      // A file goes on when it ends beyond the last whole block here. With data_end at 100000, a
      // file spanning 90000 to 150000 gets kToNext; in a following last cabinet it gets
      // kFromPrevious.
      const bool to_next = has_next && e.file->end() > cabinet_.data_end;
      uint16_t folder = e.folder;
      if (e.from_previous) folder = to_next ? kBoth : kFromPrevious;
      else if (to_next) folder = kToNext;
      const CreateInput& in = *e.file->input;
      AppendLe32(files, in.size);
      // Looks up the folder by its real index, since the local variable may now hold a special
      // value.
      AppendLe32(files, uint32_t(e.file->start - cabinet_.folders[e.folder].start));
      AppendLe16(files, folder);
      AppendLe16(files, in.stamp.date);
      AppendLe16(files, in.stamp.time);
      AppendLe16(files, in.attributes);
      AppendText(files, in.stored);
    }
    // The file is laid out as header, names, folder records, file records, data. The offsets below
    // depend on that order and on names_bytes matching the names written.
    const uint64_t folders_at = kHeaderSize + cabinet_.names_bytes;
    const uint64_t files_at = folders_at + kFolderRecordSize * cabinet_.folders.size();
    std::vector<uint8_t> out = {'M', 'S', 'C', 'F'};
    AppendLe32(out, 0);
    AppendLe32(out, uint32_t(cabinet_.Size()));
    AppendLe32(out, 0);
    AppendLe32(out, uint32_t(files_at));
    AppendLe32(out, 0);
    out.push_back(3);
    out.push_back(1);
    AppendLe16(out, uint16_t(cabinet_.folders.size()));
    AppendLe16(out, uint16_t(cabinet_.files.size()));
    AppendLe16(out, (index > 0 ? 0x0001 : 0) | (has_next ? 0x0002 : 0));
    AppendLe16(out, set_id_);
    AppendLe16(out, index);
    if (index > 0) {
      AppendText(out, FileName(SetCabinetPath(first_, index - 1)));
      AppendText(out, DiskName(index - 1));
    }
    if (has_next) {
      AppendText(out, FileName(SetCabinetPath(first_, index + 1)));
      AppendText(out, DiskName(index + 1));
    }
    // Each folder record points to its first data record; the data follows in folder order, so the
    // offset advances by each folder's bytes.
    uint64_t data_at = files_at + files.size();
    for (const FolderPart& f : cabinet_.folders) {
      AppendLe32(out, uint32_t(data_at));
      AppendLe16(out, f.blocks);
      AppendLe16(out, f.type);
      data_at += f.data.size();
    }
    out.insert(out.end(), files.begin(), files.end());
    for (const FolderPart& f : cabinet_.folders) out.insert(out.end(), f.data.begin(), f.data.end());

    const std::string path = SetCabinetPath(first_, index);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file) {
      *why = "cannot create " + path + ": " + std::strerror(errno);
      return false;
    }
    // Closing is part of the check, because buffered bytes may fail to reach the disk only then.
    // The release keeps the file from being closed twice; after a short write the pointer closes
    // it.
    if (std::fwrite(out.data(), 1, out.size(), file.get()) != out.size() ||
        std::fclose(file.release()) != 0) {
      *why = "cannot write " + path;
      return false;
    }
    return true;
  }

  bool FitsEmpty(std::string* why) const {
    return cabinet_.Size() + kFolderRecordSize <= max_size_ || TooSmall(why);
  }

  // Returns false so that callers can return its result directly.
  bool TooSmall(std::string* why) const {
    *why = "a cabinet of " + std::to_string(max_size_) +
           " bytes cannot hold its records and a data block; choose a larger -s";
    return false;
  }

  const std::string first_;
  const std::string method_;
  const uint64_t max_size_;
  ProgressLine& progress_;
  std::vector<StreamFile> files_;
  // Holds a reference to files_, which is still empty when the reader is built and is filled in
  // the constructor's body.
  StreamReader reader_;
  uint64_t total_ = 0;
  uint16_t set_id_ = 0;
  Cabinet cabinet_;
  size_t next_file_ = 0;  // the first file with data that no cabinet holds yet
  std::unique_ptr<FolderEncoder> encoder_;
  uint64_t folder_start_ = 0;
  // Where the current folder stops taking data; set by StartFolder and possibly moved back by
  // NextCabinet. Write starts a new folder on reaching it.
  uint64_t folder_end_ = 0;
};

}  // namespace

std::string SetCabinetPath(const std::string& first, unsigned index) {
  if (index == 0) return first;
  const size_t slash = first.rfind('/');
  const size_t dot = first.rfind('.');
  // A dot before the last slash belongs to a folder's name: "a.b/set" at index 1 gives "a.b/set2",
  // not "a2.b/set".
  const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  const std::string number = std::to_string(index + 1);
  if (!has_extension) return first + number;
  return first.substr(0, dot) + number + first.substr(dot);
}

bool WriteCabinetSet(const std::string& first, const std::vector<CreateInput>& inputs,
                     const std::string& method, uint64_t max_size, ProgressLine& progress, std::string* why) {
  // A writer serves one set only, since its reader and file marks are not rewound. The inputs are
  // held by pointer and must last until Write returns.
  return SetWriter(first, inputs, method, max_size, progress).Write(why);
}

}  // namespace cabx
