/*
 * Converts coupled spin systems between TOML text and CoupledSystem values, and saves them to
 * disk. Reading parses the text with toml++, then walks the tables, turning spin and species names
 * into indices and noting the line where each part was written; the finished system is checked as
 * a whole, and a fault found there is traced back to its line. Writing checks the system first,
 * turns the indices back into names, and replaces the target through a temporary file. Parse
 * errors and faults in the contents both reach the caller as DataFileError with a line.
 */
#include "coupled/coupled_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <optional>
#include <sstream>
#include <system_error>
#include <utility>
#include <vector>

#include <toml++/toml.h>

#include "base/errors.h"
#include "files/regular_file.h"
#include "files/system_files.h"

namespace vorlamm {

namespace {

// Built piece by piece: GCC 12 takes "'" + std::string(...) for an overlapping memcpy and
// warns (-Wrestrict) falsely.
std::string inQuotes(std::string_view name) {
  std::string text(1, '\'');
  text.append(name);
  text += '\'';
  return text;
}

std::string spinCount(std::size_t n) { return std::to_string(n) + (n == 1 ? " spin" : " spins"); }

int lineOf(const toml::source_region& region) { return static_cast<int>(region.begin.line); }

// Reads the parsed document into a system, remembering the line of each part so that a
// fault found afterwards is reported where it was written.
class SystemReader {
 public:
  explicit SystemReader(const std::string& file) : file_(file) {}

  CoupledSystem read(const toml::table& root) {
    onlyKeys(root, {"title", "mhz", "species", "exchange"}, "at the top of the file");
    systemLine_ = 1;
    if (const toml::node* title = root.get("title")) system_.title = text(*title, "'title'");
    system_.mhz = number(required(root, "mhz", "the file"), "'mhz'");
    const toml::node* species = root.get("species");
    if (species == nullptr) fail(1, "the file has no [[species]]");
    // Species come before exchanges whatever their order in the file, because readExchange looks
    // species up by name in system_.
    for (const toml::table* t : tables(*species, "'species'")) readSpecies(*t);
    if (const toml::node* exchange = root.get("exchange")) {
      for (const toml::table* t : tables(*exchange, "'exchange'")) readExchange(*t);
    }
    if (const std::optional<CoupledFault> fault = findCoupledFault(system_)) fail(lineOf(*fault), fault->reason);
    return std::move(system_);
  }

 private:
  [[noreturn]] void fail(int line, const std::string& reason) const { throw DataFileError(file_, line, reason); }
  [[noreturn]] void fail(const toml::node& node, const std::string& reason) const {
    fail(lineOf(node.source()), reason);
  }

  // Refuses the first key not in `allowed`, so a misspelt optional key such as 'coefficent' is
  // reported instead of silently ignored.
  void onlyKeys(const toml::table& table, std::initializer_list<std::string_view> allowed,
                const std::string& where) const {
    for (auto&& [key, value] : table) {
      bool known = false;
      for (std::string_view k : allowed) known = known || key.str() == k;
      if (!known) fail(lineOf(key.source()), "unknown key " + inQuotes(key.str()) + " " + where);
    }
  }

  // A missing key has no line of its own, so the error points at the table that lacks it.
  const toml::node& required(const toml::table& table, std::string_view key, const std::string& owner) const {
    const toml::node* node = table.get(key);
    if (node == nullptr) fail(lineOf(table.source()), owner + " has no " + inQuotes(key));
    return *node;
  }

  double number(const toml::node& node, const std::string& what) const {
    // Integers count as numbers too, so mhz = 400 and mhz = 400.0 read alike.
    if (!node.is_number()) fail(node, what + " must be a number");
    return node.value<double>().value_or(0.0);
  }

  std::string text(const toml::node& node, const std::string& what) const {
    if (!node.is_string()) fail(node, what + " must be a text in quotes");
    return **node.as_string();
  }

  // The tables of an array of tables (or of an array of inline tables).
  std::vector<const toml::table*> tables(const toml::node& node, const std::string& what) const {
    // Both spellings parse to an array node. The pointers returned lead into the parsed document,
    // so they hold only while its root table lives.
    const toml::array* array = node.as_array();
    if (array == nullptr) fail(node, what + " must be a list of tables");
    std::vector<const toml::table*> result;
    for (const toml::node& element : *array) {
      if (!element.is_table()) fail(element, what + " must be a list of tables");
      result.push_back(element.as_table());
    }
    return result;
  }

  void readSpecies(const toml::table& t) {
    const std::string owner = "species " + std::to_string(system_.species.size() + 1);
    onlyKeys(t, {"name", "population", "t2", "spins", "couplings"}, "in a species");
    CoupledSpecies s;
    s.name = text(required(t, "name", owner), "the name of a species");
    const std::string name = "species " + inQuotes(s.name);
    s.population = number(required(t, "population", name), "the population of " + name);
    s.t2 = number(required(t, "t2", name), "the T2 of " + name);
    SpeciesLines lines{lineOf(t.source()), {}, {}};
    // The spins are read before the couplings because spinIndex searches s.spins. Each push to
    // `lines` goes with one to `s`, so the same index finds a part and its line.
    for (const toml::table* spin : tables(required(t, "spins", name), "the spins of " + name)) {
      onlyKeys(*spin, {"name", "ppm"}, "in a spin");
      CoupledSpin x;
      x.name = text(required(*spin, "name", "a spin of " + name), "the name of a spin");
      x.ppm = number(required(*spin, "ppm", "spin " + inQuotes(x.name)), "the shift of spin " + inQuotes(x.name));
      s.spins.push_back(std::move(x));
      lines.spins.push_back(lineOf(spin->source()));
    }
    if (const toml::node* couplings = t.get("couplings")) {
      for (const toml::table* c : tables(*couplings, "the couplings of " + name)) {
        onlyKeys(*c, {"a", "b", "j", "weak"}, "in a coupling");
        const std::string owner2 = "a coupling of " + name;
        CoupledCoupling j;
        j.a = spinIndex(s, required(*c, "a", owner2));
        j.b = spinIndex(s, required(*c, "b", owner2));
        j.j = number(required(*c, "j", owner2), "the 'j' of " + owner2);
        if (const toml::node* weak = c->get("weak")) {
          if (!weak->is_boolean()) fail(*weak, "'weak' must be true or false");
          j.weak = **weak->as_boolean();
        }
        s.couplings.push_back(j);
        lines.couplings.push_back(lineOf(c->source()));
      }
    }
    system_.species.push_back(std::move(s));
    speciesLines_.push_back(std::move(lines));
  }

  std::size_t spinIndex(const CoupledSpecies& s, const toml::node& node) const {
    const std::string name = text(node, "a spin's name");
    for (std::size_t i = 0; i < s.spins.size(); ++i) {
      if (s.spins[i].name == name) return i;
    }
    fail(node, "unknown spin " + inQuotes(name) + " in species " + inQuotes(s.name));
  }

  std::size_t speciesIndex(const toml::node& node) const {
    const std::string name = text(node, "a species' name");
    for (std::size_t c = 0; c < system_.species.size(); ++c) {
      if (system_.species[c].name == name) return c;
    }
    fail(node, "unknown species " + inQuotes(name));
  }

  // Reads { A = "B", ... } into map[index of A in `from`] = index of B in `to`; a spin of
  // `from` left out keeps the count of spins of `to`, which the system's check refuses.
  std::vector<std::size_t> readMap(const toml::node& node, const CoupledSpecies& from, const CoupledSpecies& to,
                                   const std::string& what) const {
    const toml::table* table = node.as_table();
    if (table == nullptr) fail(node, what + " must be a table such as { Ha = \"Hb\", Hb = \"Ha\" }");
    // to.spins.size() is one past the last valid index and marks a spin not yet mapped. With spins
    // Ha and Hb on both sides the map starts as {2, 2}, and { Ha = "Hb", Hb = "Ha" } makes it {1,
    // 0}.
    std::vector<std::size_t> map(from.spins.size(), to.spins.size());
    for (auto&& [key, value] : *table) {
      std::size_t i = 0;
      while (i < from.spins.size() && from.spins[i].name != key.str()) ++i;
      if (i == from.spins.size())
        fail(lineOf(key.source()), "unknown spin " + inQuotes(key.str()) + " in species " + inQuotes(from.name));
      map[i] = spinIndex(to, value);
    }
    // spinIndex never returns the marker, so finding it here means the table left that spin out.
    for (std::size_t i = 0; i < map.size(); ++i) {
      if (map[i] == to.spins.size())
        fail(node, what + " does not say where spin " + inQuotes(from.spins[i].name) + " goes");
    }
    return map;
  }

  void readExchange(const toml::table& t) {
    const std::string owner = "exchange " + std::to_string(system_.exchanges.size() + 1);
    CoupledExchange x;
    // Either key alone chooses the form within a species, so 'species' beside 'from' is reported
    // as an unknown key 'from', and 'species' alone as a missing 'permutation'.
    const bool within = t.contains("species") || t.contains("permutation");
    if (within) {
      onlyKeys(t, {"species", "permutation", "coefficient"}, "in an exchange within a species");
      x.from = x.to = speciesIndex(required(t, "species", owner));
      const CoupledSpecies& s = system_.species[x.from];
      x.map = readMap(required(t, "permutation", owner), s, s, "the permutation");
    } else {
      onlyKeys(t, {"from", "to", "map", "coefficient"}, "in an exchange between species");
      x.from = speciesIndex(required(t, "from", owner));
      x.to = speciesIndex(required(t, "to", owner));
      const CoupledSpecies& from = system_.species[x.from];
      const CoupledSpecies& to = system_.species[x.to];
      if (x.from == x.to)
        fail(*t.get("to"), "an exchange from species " + inQuotes(from.name) +
                               " to itself: write it with 'species' and 'permutation'");
      // Checked before the map is read, so that unequal sizes are named as such and not as an
      // unknown or unmapped spin.
      if (from.spins.size() != to.spins.size()) {
        fail(lineOf(t.source()), "species " + inQuotes(from.name) + " has " + spinCount(from.spins.size()) +
                                     " and species " + inQuotes(to.name) + " " + spinCount(to.spins.size()) +
                                     "; a map needs as many spins on both sides");
      }
      x.map = readMap(required(t, "map", owner), from, to, "the map");
    }
    if (const toml::node* c = t.get("coefficient")) x.coefficient = number(*c, "the coefficient of " + owner);
    system_.exchanges.push_back(std::move(x));
    exchangeLines_.push_back(lineOf(t.source()));
  }

  // Finds the line recorded for a faulty part. fault.item counts spins or couplings inside
  // fault.species, but exchanges over the whole file, where fault.species is not looked at; at()
  // throws if an index has no recorded line.
  int lineOf(const CoupledFault& fault) const {
    using Place = CoupledFault::Place;
    switch (fault.place) {
      case Place::System: return systemLine_;
      case Place::Species: return speciesLines_.at(fault.species).table;
      case Place::Spin: return speciesLines_.at(fault.species).spins.at(fault.item);
      case Place::Coupling: return speciesLines_.at(fault.species).couplings.at(fault.item);
      case Place::Exchange: return exchangeLines_.at(fault.item);
    }
    return 0;
  }
  // The overload above hides the free function of the same name inside the class, so this one
  // passes regions on to it.
  static int lineOf(const toml::source_region& region) { return vorlamm::lineOf(region); }

  struct SpeciesLines {
    int table = 0;
    std::vector<int> spins, couplings;
  };

  // Only a reference is kept, so the file name must outlive the reader.
  const std::string& file_;
  CoupledSystem system_;
  int systemLine_ = 1;
  std::vector<SpeciesLines> speciesLines_;
  std::vector<int> exchangeLines_;
};

// Returns a text as a TOML string, quoted and escaped by toml++.
std::string tomlString(const std::string& text) {
  std::ostringstream out;
  out << toml::toml_formatter(toml::value<std::string>(text));
  return out.str();
}

// Returns a name as a TOML key: bare when TOML allows it, quoted otherwise.
std::string tomlKey(const std::string& name) {
  // An empty name needs quotes, and so does one with a space or a non-ASCII letter: Ha stays bare,
  // H 1 is quoted.
  const bool bare = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
  return bare ? name : tomlString(name);
}

// Returns a finite number in its shortest text that reads back to it, as a TOML float.
std::string tomlNumber(double value) {
  char text[64];
  // With no precision given, to_chars writes the shortest digits that read back exactly, and it
  // adds no ending zero byte, so the string is cut at result.ptr.
  const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
  std::string number(text, result.ptr);
  // A bare 400 would be a TOML integer, so it becomes 400.0; 0.5 and 1e+30 already read as floats.
  if (number.find_first_of(".e") == std::string::npos) number += ".0";
  return number;
}

}  // namespace

CoupledSystem parseCoupledSystem(std::string_view text, const std::string& fileName) {
  toml::table root;
  try {
    root = toml::parse(text, fileName);
  } catch (const toml::parse_error& error) {
    throw DataFileError(fileName, lineOf(error.source()), std::string(error.description()));
  }
  return SystemReader(fileName).read(root);
}

CoupledSystem readCoupledSystem(const std::string& path) { return parseCoupledSystem(readDataFile(path), path); }

std::string coupledSystemText(const CoupledSystem& system) {
  // The lines below use the indices a, b, from, to and map without bounds tests, so the check
  // comes before all of them.
  checkCoupledSystem(system);
  // Laid out line by line in the order a person writes the file (toml++'s own writer
  // orders keys alphabetically); texts are quoted by toml++.
  std::string text;
  // Keys of the whole file must stand before the first [[species]] header; after it TOML would
  // count them to that species.
  if (!system.title.empty()) text += "title = " + tomlString(system.title) + "\n";
  text += "mhz = " + tomlNumber(system.mhz) + "\n";
  for (const CoupledSpecies& s : system.species) {
    text += "\n[[species]]\nname = " + tomlString(s.name) + "\npopulation = " + tomlNumber(s.population) +
            "\nt2 = " + tomlNumber(s.t2) + "\nspins = [";
    for (std::size_t i = 0; i < s.spins.size(); ++i) {
      text += i > 0 ? ", " : " ";
      text += "{ name = " + tomlString(s.spins[i].name) + ", ppm = " + tomlNumber(s.spins[i].ppm) + " }";
    }
    text += " ]\n";
    if (!s.couplings.empty()) {
      // The breaks fall between the tables, never inside one, since an inline table in TOML is
      // meant to stay on one line.
      text += "couplings = [";
      for (std::size_t k = 0; k < s.couplings.size(); ++k) {
        const CoupledCoupling& j = s.couplings[k];
        text += k > 0 ? ",\n  " : "\n  ";
        text += "{ a = " + tomlString(s.spins[j.a].name) + ", b = " + tomlString(s.spins[j.b].name) +
                ", j = " + tomlNumber(j.j) + (j.weak ? ", weak = true }" : " }");
      }
      text += "\n]\n";
    }
  }
  for (const CoupledExchange& x : system.exchanges) {
    const CoupledSpecies& from = system.species[x.from];
    const CoupledSpecies& to = system.species[x.to];
    text += "\n[[exchange]]\n";
    if (x.mutual()) {
      text += "species = " + tomlString(from.name) + "\npermutation = {";
    } else {
      text += "from = " + tomlString(from.name) + "\nto = " + tomlString(to.name) + "\nmap = {";
    }
    for (std::size_t i = 0; i < x.map.size(); ++i) {
      text += i > 0 ? ", " : " ";
      // The left name is a key and may stand bare; the right one is a value and needs quotes.
      text += tomlKey(from.spins[i].name) + " = " + tomlString(to.spins[x.map[i]].name);
    }
    text += " }\ncoefficient = " + tomlNumber(x.coefficient) + "\n";
  }
  return text;
}

void writeCoupledSystemFile(const std::string& path, const CoupledSystem& system) {
  namespace fs = std::filesystem;
  // The text is complete before any file is touched, so a system that fails its check leaves the
  // old file as it was.
  const std::string text = coupledSystemText(system);
  const fs::path target = filesystemPath(path);
  std::error_code error;
  const fs::file_status status = fs::status(target, error);
  // A missing target passes this test and is created; a directory or device is refused.
  if (fs::exists(status) && !fs::is_regular_file(status)) throw FileWriteError(path, "is not a regular file");
  // The suffix is appended, giving system.toml.saving beside system.toml. In the same directory
  // the rename below has no need to cross file systems, and a failed write leaves the old file as
  // it was.
  fs::path temporary = target;
  temporary += ".saving";
  const auto reason = [](int err) { return std::error_code(err, std::generic_category()).message(); };
  {
    // Streams give no reason for a failure, so errno is cleared here and read afterwards; if
    // nothing set it, EIO stands in.
    errno = 0;
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Buffered text may be written out only on closing, so the stream is tested after it.
    out.close();
    if (!out) {
      // Saved before the removal, which may change errno.
      const int err = errno != 0 ? errno : EIO;
      fs::remove(temporary, error);
      throw FileWriteError(path, "cannot be written: " + reason(err));
    }
  }
  fs::rename(temporary, target, error);
  if (error) {
    // The message is taken before the removal overwrites `error`.
    const std::string why = error.message();
    fs::remove(temporary, error);
    throw FileWriteError(path, "cannot be replaced: " + why);
  }
}

}  // namespace vorlamm
