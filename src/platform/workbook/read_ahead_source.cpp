/*
 * A worker thread fills chunks from the inner source and queues them in ready_, while read()
 * copies bytes out of current_ without locking until that chunk runs out. It then passes the used
 * buffer to spare_ for refilling and waits for the next chunk. mutex_ guards both containers and
 * the end state, and changed_ wakes either side.
 */
#include "platform/workbook/read_ahead_source.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace quarrow::platform {

ReadAheadSource::ReadAheadSource(std::unique_ptr<ByteSource> inner, std::size_t chunk_size, std::size_t depth)
    : inner_(std::move(inner)),
      chunk_size_(std::max<std::size_t>(chunk_size, 1)),
      depth_(std::max<std::size_t>(depth, 1)) {
    // Started in the body, when every member that run() uses has been initialised.
    thread_ = std::thread([this] { run(); });
}

ReadAheadSource::~ReadAheadSource() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    // stopping_ is looked at only between chunks, so this waits for a chunk in progress to be
    // finished.
    thread_.join();
}

void ReadAheadSource::run() {
    for (;;) {
        std::string chunk;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || ready_.size() < depth_; });
            if (stopping_) return;
            if (!spare_.empty()) {
                chunk = std::move(spare_.back());
                spare_.pop_back();
            }
        }
        std::optional<ReadError> error;
        bool at_end = false;
        try {
            // Filled without the lock, so the reader can drain ready chunks meanwhile.
            chunk.resize(chunk_size_);
            std::size_t filled = 0;
            while (filled < chunk_size_) {
                auto n = inner_->read(chunk.data() + filled, chunk_size_ - filled);
                if (!n) {
                    error = std::move(n.error());
                    break;
                }
                if (*n == 0) {
                    at_end = true;
                    break;
                }
                filled += *n;
            }
            chunk.resize(filled);
        } catch (const std::bad_alloc&) {
            error = ReadError{ReadError::Kind::out_of_memory, "out of memory while reading"};
            chunk.clear();
        }
        {
            std::lock_guard lock(mutex_);
            // Bytes read before a failure are still queued. An empty chunk is not, as read() would
            // return 0 for it, which means the end.
            if (!chunk.empty()) ready_.push_back(std::move(chunk));
            if (error || at_end) {
                error_ = std::move(error);
                ended_ = true;
            }
        }
        changed_.notify_all();
        // A moved-from optional still holds a value, so this test also works after an error was
        // handed over.
        if (error || at_end) return;
    }
}

std::expected<std::size_t, ReadError> ReadAheadSource::read(char* out, std::size_t capacity) {
    if (capacity == 0) return 0;
    if (position_ == current_.size()) {
        std::unique_lock lock(mutex_);
        if (!current_.empty()) spare_.push_back(std::move(current_));
        current_.clear();
        position_ = 0;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !ready_.empty() || ended_; });
        // The end state counts only once the queue is drained. It stays set, so further calls give
        // the same result.
        if (ready_.empty()) {
            if (error_) return std::unexpected(*error_);
            return 0;
        }
        current_ = std::move(ready_.front());
        ready_.pop_front();
        changed_.notify_all();
    }
    const std::size_t n = std::min(capacity, current_.size() - position_);
    std::memcpy(out, current_.data() + position_, n);
    position_ += n;
    return n;
}

}  // namespace quarrow::platform
