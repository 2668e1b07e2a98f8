// JSON read back for the tests' checks, over RapidJSON's document.
#pragma once

#include <rapidjson/document.h>

#include <concepts>
#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace testjson {

// A value of a parsed document, or nothing: a text that is not JSON, a
// member or element that is not there. Nothing equals no value, so a check
// on what is missing fails; reading a value as another type fails the test.
// A value keeps its document alive.
class Json {
public:
    Json() = default;
    // Nothing when `text` is not one JSON document.
    static Json Parse(std::string_view text);

    bool Exists() const { return value_ != nullptr; }
    bool IsNull() const { return value_ && value_->IsNull(); }
    bool IsBool() const { return value_ && value_->IsBool(); }
    bool IsString() const { return value_ && value_->IsString(); }
    bool IsInteger() const { return value_ && (value_->IsInt64() || value_->IsUint64()); }
    bool IsUnsigned() const { return value_ && value_->IsUint64(); }
    bool IsArray() const { return value_ && value_->IsArray(); }
    bool IsObject() const { return value_ && value_->IsObject(); }

    // An array's elements or an object's members; 0 for anything else.
    size_t Size() const;
    bool Empty() const { return Size() == 0; }
    bool Contains(std::string_view key) const;
    Json operator[](std::string_view key) const;
    Json operator[](const char* key) const { return (*this)[std::string_view(key)]; }
    Json operator[](const std::string& key) const { return (*this)[std::string_view(key)]; }
    template <std::integral T>
    requires(!std::same_as<T, bool>) Json operator[](T index) const {
        return index < 0 ? Json() : Element(static_cast<size_t>(index));
    }
    // By JSON pointer: "/0/records/3/Name".
    Json At(std::string_view pointer) const;
    // An array's elements, or an object's values, in order.
    std::vector<Json> Items() const;
    std::vector<std::string> Keys() const;
    // A copy without the member `key`.
    Json Without(std::string_view key) const;

    std::string String() const;
    long long Int() const;
    unsigned long long Unsigned() const;
    double Real() const;  // any number
    bool Bool() const;
    std::vector<std::string> Strings() const;

    // One line of JSON, members in their order; "(nothing)" for nothing.
    std::string Text() const;

    // Objects are equal with the same members in any order.
    friend bool operator==(const Json& a, const Json& b);
    friend bool operator==(const Json& a, std::string_view b) {
        return a.IsString() && a.String() == b;
    }
    friend bool operator==(const Json& a, const std::string& b) { return a == std::string_view(b); }
    friend bool operator==(const Json& a, const char* b) { return a == std::string_view(b); }
    friend bool operator==(const Json& a, bool b) { return a.IsBool() && a.value_->GetBool() == b; }
    friend bool operator==(const Json& a, std::nullptr_t) { return a.IsNull(); }
    template <std::integral T>
    requires(!std::same_as<T, bool>) friend bool operator==(const Json& a, T b) {
        if (!a.value_) return false;
        if constexpr (std::is_signed_v<T>)
            if (b < 0) return a.value_->IsInt64() && a.value_->GetInt64() == b;
        return a.value_->IsUint64() && a.value_->GetUint64() == static_cast<unsigned long long>(b);
    }
    friend std::ostream& operator<<(std::ostream& out, const Json& j) { return out << j.Text(); }
    friend void PrintTo(const Json& j, std::ostream* out) { *out << j.Text(); }

private:
    Json(std::shared_ptr<const rapidjson::Document> document, const rapidjson::Value* value)
        : document_(std::move(document)), value_(value) {}
    Json Child(const rapidjson::Value* value) const { return Json(document_, value); }
    Json Element(size_t index) const;

    std::shared_ptr<const rapidjson::Document> document_;
    const rapidjson::Value* value_ = nullptr;
};

// `text` laid out again by RapidJSON's own pretty writer in hostkit's layout
// (two spaces a level, a line feed at the end), each number as written;
// "" when it is not JSON. A text that reads back as itself was written as
// one document would be.
std::string LaidOut(std::string_view text);

}  // namespace testjson
