#pragma once
// A byte source for reader tests: it hands out its text a few bytes at a time, so that every token
// and chunk boundary is cut somewhere, and then, if given one, fails with its error (as damage).
#include <algorithm>
#include <string>

#include "platform/workbook/xml_pull.h"

namespace quarrow::testing {

class TrickleSource final : public platform::ByteSource {
public:
    TrickleSource(std::string data, std::size_t step, std::string error = "")
        : data_(std::move(data)), step_(step), error_(std::move(error)) {}
    std::expected<std::size_t, platform::ReadError> read(char* out, std::size_t capacity) override {
        if (pos_ == data_.size() && !error_.empty())
            return platform::read_failure(platform::ReadError::Kind::damaged, error_);
        const std::size_t n = std::min({capacity, step_, data_.size() - pos_});
        std::copy_n(data_.data() + pos_, n, out);
        pos_ += n;
        return n;
    }

private:
    std::string data_;
    std::size_t step_;
    std::size_t pos_ = 0;
    std::string error_;
};

}  // namespace quarrow::testing
