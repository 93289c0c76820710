/*
 * Drives one zlib raw-deflate stream over a folder's blocks, resetting it for each block and
 * priming it with the bytes of the block before. Every successful call thus leaves state for the
 * next one, so blocks must come in folder order. A failed set-up is kept in ok_ and makes
 * EncodeBlock return false.
 */
#include "cabinet/encode/mszip_encoder.h"

#include <zlib.h>

namespace {

class MszipEncoder final : public FolderEncoder {
 public:
  MszipEncoder() {
    // Raw deflate (no zlib wrapper) with the full 32 KiB window.
    ok_ = deflateInit2(&stream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8,
                       Z_DEFAULT_STRATEGY) == Z_OK;
  }
  ~MszipEncoder() override {
    if (ok_) deflateEnd(&stream_);
  }
  MszipEncoder(const MszipEncoder&) = delete;
  MszipEncoder& operator=(const MszipEncoder&) = delete;

  uint16_t TypeCompress() const override { return 1; }

  bool EncodeBlock(std::span<const uint8_t> block, bool, std::vector<uint8_t>* out) override {
    if (!ok_ || deflateReset(&stream_) != Z_OK) return false;
    // The previous block is the history this block's stream may refer to.
    if (!history_.empty() &&
        deflateSetDictionary(&stream_, history_.data(), uInt(history_.size())) != Z_OK) {
      return false;
    }
    // Room for the signature plus zlib's worst case, so that a single Z_FINISH call can complete
    // the stream.
    out->assign(2 + deflateBound(&stream_, uLong(block.size())), 0);
    (*out)[0] = 'C';
    (*out)[1] = 'K';
    stream_.next_in = const_cast<Bytef*>(block.data());
    stream_.avail_in = uInt(block.size());
    stream_.next_out = out->data() + 2;
    stream_.avail_out = uInt(out->size() - 2);
    if (deflate(&stream_, Z_FINISH) != Z_STREAM_END) return false;
    // avail_out is the room left unused; dropping it leaves the signature and the compressed
    // bytes.
    out->resize(out->size() - stream_.avail_out);
    history_.assign(block.begin(), block.end());
    return true;
  }

 private:
  z_stream stream_{};
  bool ok_ = false;
  std::vector<uint8_t> history_;
};

}  // namespace

std::unique_ptr<FolderEncoder> MakeMszipEncoder(int) { return std::make_unique<MszipEncoder>(); }
