#pragma once
// Reads a byte source ahead on a thread of its own, so that producing the bytes (inflating a
// large workbook part) and consuming them (tokenising its XML) run at once instead of in turn.
// The bytes, and an error at the point where it arose, reach the reader exactly as the inner
// source gives them.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/workbook/xml_pull.h"

namespace quarrow::platform {

class ReadAheadSource final : public ByteSource {
public:
    // Keeps at most `depth` chunks of `chunk_size` bytes read ahead.
    explicit ReadAheadSource(std::unique_ptr<ByteSource> inner, std::size_t chunk_size = std::size_t{1} << 20,
                             std::size_t depth = 4);
    // Stops the reading thread, whatever is left unread.
    ~ReadAheadSource() override;
    ReadAheadSource(const ReadAheadSource&) = delete;
    ReadAheadSource& operator=(const ReadAheadSource&) = delete;

    std::expected<std::size_t, ReadError> read(char* out, std::size_t capacity) override;

private:
    void run();

    std::unique_ptr<ByteSource> inner_;
    const std::size_t chunk_size_;
    const std::size_t depth_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> ready_;
    std::vector<std::string> spare_;
    std::optional<ReadError> error_;  // after the ready chunks
    bool ended_ = false;              // the inner source is done, by its end or an error
    bool stopping_ = false;

    std::string current_;  // the chunk being handed out, only touched by the reader
    std::size_t position_ = 0;
    std::thread thread_;
};

}  // namespace quarrow::platform
