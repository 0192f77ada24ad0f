#pragma once
// In-memory tree of one hive and its text form.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace registry {

// Case-insensitive order of names (ASCII and Latin-1 letters fold; others compare as they are).
char16_t foldCase(char16_t c);
struct NameLess
{
    bool operator()(const std::u16string& a, const std::u16string& b) const;
};
bool sameName(const std::u16string& a, const std::u16string& b);

struct Value
{
    std::u16string name; // empty: the key's default value
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
};

struct Key
{
    std::u16string name;
    std::map<std::u16string, std::unique_ptr<Key>, NameLess> subkeys;
    std::map<std::u16string, Value, NameLess> values;

    Key* find(const std::u16string& childName) const;
};

// "HALVARD-REGISTRY 1" text: one section per key ("[A\B\C]", every key, empty ones too),
// one line per value: "name"=str(type):"text" for string types with whole UTF-16 units,
// "name"=hex(type):aa,bb,... otherwise; @ stands for the default value.
std::string hiveToText(const Key& root);
// nullopt when the text is not a hive
std::optional<std::unique_ptr<Key>> hiveFromText(const std::string& text);

} // namespace registry
