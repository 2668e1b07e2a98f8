// hostkit's JSON: RapidJSON's SAX writers in the one layout every command
// writes, and what RapidJSON alone would write otherwise.
#pragma once

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <cmath>
#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>

namespace hkcmd {

// The layout scripts may diff against: two spaces a level, each member and
// element on a line of its own, "key": value, [] and {} when empty.
template <class Writer>
void UseJsonLayout(Writer* w) {
    w->SetIndent(' ', 2);
}

// `text` as valid UTF-8: each longest run of bytes that no valid sequence
// starts with (a stray byte, a sequence cut short) becomes U+FFFD. For texts
// of any bytes, such as a directory or file name as given.
std::string ValidUtf8(std::string_view text);

// A real number's token: the fewest digits that read back as `value`, fixed
// from 0.0001 to below 10^15 (0.5, 10.0), else with an exponent of at least
// two digits (1e-05, 1.5e+20); "null" where JSON has no number for it.
constexpr size_t kRealTextSize = 32;
size_t RealText(double value, char (&out)[kRealTextSize]);

template <class Writer>
void WriteReal(Writer& w, double value) {
    char text[kRealTextSize];
    const size_t size = RealText(value, text);
    w.RawValue(text, size, std::isfinite(value) ? rapidjson::kNumberType : rapidjson::kNullType);
}

// A document written as it goes into a string, every text made valid UTF-8:
// the JSON of the commands other than dump, whose documents are small.
class JsonText {
public:
    JsonText() : writer_(buffer_) { UseJsonLayout(&writer_); }
    JsonText(const JsonText&) = delete;
    JsonText& operator=(const JsonText&) = delete;

    void StartObject() { writer_.StartObject(); }
    void EndObject() { writer_.EndObject(); }
    void StartArray() { writer_.StartArray(); }
    void EndArray() { writer_.EndArray(); }
    void Key(std::string_view key);

    void Null() { writer_.Null(); }
    void Value(bool value) { writer_.Bool(value); }
    void Value(std::string_view text);
    void Value(const std::string& text) { Value(std::string_view(text)); }
    void Value(const char* text) { Value(std::string_view(text)); }
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) void Value(T value) {
        if constexpr (std::is_signed_v<T>)
            writer_.Int64(value);
        else
            writer_.Uint64(value);
    }

    template <class T>
    void Member(std::string_view key, const T& value) {
        Key(key);
        Value(value);
    }
    void NullMember(std::string_view key) {
        Key(key);
        Null();
    }

    // The document so far, without a line feed after it.
    std::string_view View() const { return {buffer_.GetString(), buffer_.GetSize()}; }

private:
    rapidjson::StringBuffer buffer_;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer_;
};

}  // namespace hkcmd
