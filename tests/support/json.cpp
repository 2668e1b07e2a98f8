#include "tests/support/json.h"

#include <gtest/gtest.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/pointer.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace testjson {
namespace {

// Every text must be valid UTF-8, as it must for any other reader.
constexpr unsigned kStrict = rapidjson::kParseValidateEncodingFlag;

rapidjson::SizeType Length(std::string_view text) {
    return static_cast<rapidjson::SizeType>(text.size());
}

// Lays out what it reads. RapidJSON 1.1.0's writers quote a raw number:
// this one writes it as read.
struct LayingOut : rapidjson::PrettyWriter<rapidjson::StringBuffer> {
    using PrettyWriter::PrettyWriter;
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
        return RawValue(text, length, rapidjson::kNumberType);
    }
};

}  // namespace

Json Json::Parse(std::string_view text) {
    auto document = std::make_shared<rapidjson::Document>();
    document->Parse<kStrict>(text.data(), text.size());
    if (document->HasParseError()) return Json();
    const rapidjson::Value* root = document.get();
    return Json(std::move(document), root);
}

size_t Json::Size() const {
    if (IsArray()) return value_->Size();
    if (IsObject()) return value_->MemberCount();
    return 0;
}

bool Json::Contains(std::string_view key) const {
    return IsObject() &&
           value_->FindMember(rapidjson::Value(rapidjson::StringRef(key.data(), Length(key)))) !=
               value_->MemberEnd();
}

Json Json::operator[](std::string_view key) const {
    if (!IsObject()) return Json();
    auto member =
        value_->FindMember(rapidjson::Value(rapidjson::StringRef(key.data(), Length(key))));
    return member == value_->MemberEnd() ? Json() : Child(&member->value);
}

Json Json::Element(size_t index) const {
    if (!IsArray() || index >= value_->Size()) return Json();
    return Child(&(*value_)[static_cast<rapidjson::SizeType>(index)]);
}

Json Json::At(std::string_view pointer) const {
    if (!value_) return Json();
    const rapidjson::Pointer p(pointer.data(), pointer.size());
    return p.IsValid() ? Child(p.Get(*value_)) : Json();
}

std::vector<Json> Json::Items() const {
    std::vector<Json> items;
    if (IsArray())
        for (const rapidjson::Value& v : value_->GetArray()) items.push_back(Child(&v));
    if (IsObject())
        for (const auto& m : value_->GetObject()) items.push_back(Child(&m.value));
    return items;
}

std::vector<std::string> Json::Keys() const {
    std::vector<std::string> keys;
    if (IsObject())
        for (const auto& m : value_->GetObject())
            keys.emplace_back(m.name.GetString(), m.name.GetStringLength());
    return keys;
}

Json Json::Without(std::string_view key) const {
    if (!value_) return Json();
    auto copy = std::make_shared<rapidjson::Document>();
    copy->CopyFrom(*value_, copy->GetAllocator());
    if (copy->IsObject())
        copy->EraseMember(rapidjson::Value(rapidjson::StringRef(key.data(), Length(key))));
    const rapidjson::Value* root = copy.get();
    return Json(std::move(copy), root);
}

std::string Json::String() const {
    if (IsString()) return std::string(value_->GetString(), value_->GetStringLength());
    ADD_FAILURE() << "not a string: " << Text();
    return "";
}

long long Json::Int() const {
    if (value_ && value_->IsInt64()) return value_->GetInt64();
    ADD_FAILURE() << "not an integer of 64 bits: " << Text();
    return 0;
}

unsigned long long Json::Unsigned() const {
    if (value_ && value_->IsUint64()) return value_->GetUint64();
    ADD_FAILURE() << "not an unsigned integer: " << Text();
    return 0;
}

double Json::Real() const {
    if (value_ && value_->IsNumber()) return value_->GetDouble();
    ADD_FAILURE() << "not a number: " << Text();
    return 0;
}

bool Json::Bool() const {
    if (IsBool()) return value_->GetBool();
    ADD_FAILURE() << "not true or false: " << Text();
    return false;
}

std::vector<std::string> Json::Strings() const {
    std::vector<std::string> out;
    if (!IsArray()) ADD_FAILURE() << "not an array: " << Text();
    for (const Json& item : Items()) out.push_back(item.String());
    return out;
}

std::string Json::Text() const {
    if (!value_) return "(nothing)";
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value_->Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

bool operator==(const Json& a, const Json& b) {
    return a.value_ && b.value_ && *a.value_ == *b.value_;
}

std::string LaidOut(std::string_view text) {
    rapidjson::Reader reader;
    rapidjson::MemoryStream in(text.data(), text.size());
    rapidjson::StringBuffer buffer;
    LayingOut writer(buffer);
    writer.SetIndent(' ', 2);
    if (!reader.Parse<kStrict | rapidjson::kParseNumbersAsStringsFlag>(in, writer)) return "";
    return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

}  // namespace testjson
