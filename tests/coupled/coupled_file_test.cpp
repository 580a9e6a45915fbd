// The coupled spin-system file: the form the issue fixes read as written, every fault
// named with its file and line, and the writer's text read back to the same values.

#include "coupled/coupled_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/errors.h"
#include "temp_dir.h"
#include "test_support.h"

using namespace vorlamm;

namespace {

// The file of the issue, with the two species its non-mutual exchange names.
const char* const kFullFile = R"(title = "AB ring flip"
mhz = 400.0

[[species]]
name = "chair"            # unique
population = 1.0          # relative; normalised over all species
t2 = 0.3                  # s
spins = [ { name = "Ha", ppm = 3.10 }, { name = "Hb", ppm = 3.30 } ]
couplings = [ { a = "Ha", b = "Hb", j = -12.5 } ]   # Hz; weak = true keeps only J·IzIz

[[species]]
name = "conf A"
population = 2
t2 = 0.5
spins = [ { name = "H1", ppm = 1.0 }, { name = "H2", ppm = 2.0 }, { name = "H3", ppm = 2.5 } ]
couplings = [ { a = "H1", b = "H2", j = 7.0, weak = true }, { a = "H2", b = "H3", j = 3 } ]

[[species]]
name = "conf B"
population = 1.0
t2 = 0.25
spins = [ { name = "H1", ppm = 1.1 }, { name = "H2", ppm = 2.1 }, { name = "H3", ppm = 2.4 } ]

[[exchange]]              # mutual: a permutation of one species' spins
species = "chair"
permutation = { Ha = "Hb", Hb = "Ha" }
coefficient = 1.0         # the overall rate k multiplies it

[[exchange]]              # non-mutual: species to species, each spin of `from` to one of `to`
from = "conf A"
to = "conf B"
map = { H1 = "H1", H2 = "H3", H3 = "H2" }
coefficient = 1.0         # rate from -> to is k times it; the reverse follows from the populations
)";

// A small valid file; the bad files below change one thing of it.
const char* const kAB = R"(mhz = 400
[[species]]
name = "chair"
population = 1
t2 = 0.3
spins = [ { name = "Ha", ppm = 3.1 }, { name = "Hb", ppm = 3.3 } ]
couplings = [ { a = "Ha", b = "Hb", j = -12.5 } ]
[[exchange]]
species = "chair"
permutation = { Ha = "Hb", Hb = "Ha" }
)";

// Replaces the first occurrence only. A missing pattern throws, because otherwise a bad-file case
// would quietly parse the unchanged, valid text.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) throw std::logic_error("no '" + from + "' in the file");
  return text.replace(at, from.size(), to);
}

// Returns a species table of `spins` uncoupled spins H0, H1, ... (appended piece by piece:
// GCC 12 warns falsely of an overlapping memcpy in chains of +).
std::string speciesOf(int spins, const std::string& name = "s") {
  std::string text = "[[species]]\nname = \"";
  text += name;
  text += "\"\npopulation = 1\nt2 = 1\nspins = [";
  for (int i = 0; i < spins; ++i) {
    // With no spins the list is still closed properly, as "[ ]", so the text stays valid TOML and
    // the fault found is the empty species.
    text += i > 0 ? ", " : " ";
    text += "{ name = \"H";
    text += std::to_string(i);
    text += "\", ppm = 1 }";
  }
  text += " ]\n";
  return text;
}

TEST(CoupledFile, ReadsTheFormAsWritten) {
  const CoupledSystem s = parseCoupledSystem(kFullFile, "ab.toml");
  EXPECT_EQ(s.title, "AB ring flip");
  EXPECT_EQ(s.mhz, 400.0);
  // The sizes are asserted, not just expected, because the lines after them index into the vectors
  // and would read past the end of a shorter one.
  ASSERT_EQ(s.species.size(), 3U);
  const CoupledSpecies& chair = s.species[0];
  EXPECT_EQ(chair.name, "chair");
  EXPECT_EQ(chair.population, 1.0);
  EXPECT_EQ(chair.t2, 0.3);
  ASSERT_EQ(chair.spins.size(), 2U);
  EXPECT_EQ(chair.spins[1].name, "Hb");
  EXPECT_EQ(chair.spins[1].ppm, 3.30);
  ASSERT_EQ(chair.couplings.size(), 1U);
  // A coupling refers to its spins by their position in the species' list, not by name: "Ha" is 0
  // and "Hb" is 1.
  EXPECT_EQ(chair.couplings[0].a, 0U);
  EXPECT_EQ(chair.couplings[0].b, 1U);
  EXPECT_EQ(chair.couplings[0].j, -12.5);
  // The file gives no 'weak' for this coupling, so leaving it out means false.
  EXPECT_FALSE(chair.couplings[0].weak);
  // Integers are taken where numbers are asked for.
  EXPECT_EQ(s.species[1].population, 2.0);
  EXPECT_EQ(s.species[1].couplings[1].j, 3.0);
  EXPECT_TRUE(s.species[1].couplings[0].weak);

  ASSERT_EQ(s.exchanges.size(), 2U);
  EXPECT_TRUE(s.exchanges[0].mutual());
  EXPECT_EQ(s.exchanges[0].from, 0U);
  // map[i] is the position of the spin that spin i goes to. Ha, at 0, goes to Hb, at 1, and back,
  // which gives {1, 0}.
  EXPECT_EQ(s.exchanges[0].map, (std::vector<std::size_t>{1, 0}));
  EXPECT_FALSE(s.exchanges[1].mutual());
  EXPECT_EQ(s.exchanges[1].from, 1U);
  EXPECT_EQ(s.exchanges[1].to, 2U);
  // Here the positions on the left belong to conf A and the values to conf B: H1 goes to H1, H2 to
  // H3 and H3 to H2, hence {0, 2, 1}.
  EXPECT_EQ(s.exchanges[1].map, (std::vector<std::size_t>{0, 2, 1}));
  EXPECT_EQ(s.exchanges[1].coefficient, 1.0);
}

TEST(CoupledFile, WritesTextThatReadsBackToTheSameValues) {
  CoupledSystem s = parseCoupledSystem(kFullFile, "ab.toml");
  // The sum is 0.30000000000000004, which takes 17 significant digits to write. A writer that used
  // fewer would read back as another double and fail the exact comparison below.
  s.species[0].spins[0].ppm = 0.1 + 0.2;  // a double with no short decimal form
  s.exchanges[1].coefficient = 1.0 / 3;
  // The quote and the backslash must be escaped inside a TOML string, while é has to pass through
  // as UTF-8.
  s.title = "quotes \" and a \\ and é";
  // A bare TOML key allows neither a space nor an apostrophe. This species is the 'from' side of
  // the second exchange, so its spin names become keys there. The map holds positions, so renaming
  // the spin needs no other change to the system.
  s.species[1].spins[0].name = "H 1'";  // a name that must be quoted as a key of the map
  const std::string text = coupledSystemText(s);
  const CoupledSystem back = parseCoupledSystem(text, "written.toml");
  EXPECT_EQ(back.title, s.title);
  EXPECT_EQ(back.mhz, s.mhz);
  ASSERT_EQ(back.species.size(), s.species.size());
  for (std::size_t c = 0; c < s.species.size(); ++c) {
    const CoupledSpecies &a = s.species[c], &b = back.species[c];
    // Numbers are compared with EXPECT_EQ and no tolerance: the written text must give back the
    // identical double.
    EXPECT_EQ(b.name, a.name);
    EXPECT_EQ(b.population, a.population);
    EXPECT_EQ(b.t2, a.t2);
    ASSERT_EQ(b.spins.size(), a.spins.size());
    for (std::size_t i = 0; i < a.spins.size(); ++i) {
      EXPECT_EQ(b.spins[i].name, a.spins[i].name);
      EXPECT_EQ(b.spins[i].ppm, a.spins[i].ppm);
    }
    ASSERT_EQ(b.couplings.size(), a.couplings.size());
    for (std::size_t k = 0; k < a.couplings.size(); ++k) {
      EXPECT_EQ(b.couplings[k].a, a.couplings[k].a);
      EXPECT_EQ(b.couplings[k].b, a.couplings[k].b);
      EXPECT_EQ(b.couplings[k].j, a.couplings[k].j);
      EXPECT_EQ(b.couplings[k].weak, a.couplings[k].weak);
    }
  }
  ASSERT_EQ(back.exchanges.size(), s.exchanges.size());
  for (std::size_t e = 0; e < s.exchanges.size(); ++e) {
    // The indices must come back unchanged too, which holds only if species and spins are written
    // in their original order.
    EXPECT_EQ(back.exchanges[e].from, s.exchanges[e].from);
    EXPECT_EQ(back.exchanges[e].to, s.exchanges[e].to);
    EXPECT_EQ(back.exchanges[e].map, s.exchanges[e].map);
    EXPECT_EQ(back.exchanges[e].coefficient, s.exchanges[e].coefficient);
  }

  TempDir dir;
  const std::string path = dir.file("system.toml");
  writeCoupledSystemFile(path, s);
  // The file must hold the same bytes that coupledSystemText returns, with nothing added around
  // them.
  EXPECT_EQ(readBytes(path), text);
  EXPECT_EQ(readCoupledSystem(path).species[0].spins[0].ppm, 0.1 + 0.2);
  // No file with this suffix may be left beside the finished one after a successful write.
  EXPECT_FALSE(dir.exists("system.toml.saving"));
}

TEST(CoupledFile, WritingRefusesWhatCannotBeWritten) {
  TempDir dir;
  // kAB gives no coefficient for its exchange and is still accepted.
  CoupledSystem s = parseCoupledSystem(kAB, "ab.toml");
  // The target is the folder itself, so the write is refused with the path in the message.
  EXPECT_THROW_MSG(writeCoupledSystemFile(dir.str(), s), FileWriteError, dir.str() + ": is not a regular file");
  // The writer checks the values as the parser does. The system was changed in memory, so the
  // error is an InternalError and carries no file name or line.
  s.species[0].t2 = 0;
  EXPECT_THROW_MSG(coupledSystemText(s), InternalError, "the T2 of species 'chair' must be positive");
}

TEST(CoupledFile, NamesTheFileTheLineAndTheFault) {
  struct BadCase {
    const char* name;
    std::string text;
    const char* message;
  };
  std::string nineSpins = "mhz = 400\n" + speciesOf(9);
  std::string fiveSpecies = "mhz = 400\n";
  // The species get different names, s0 to s4, so that their number is the fault and not a
  // repeated name. At five lines each the fifth starts at 2 + 4*5 = 22, the line expected.
  for (int c = 0; c < 5; ++c) fiveSpecies += speciesOf(1, "s" + std::to_string(c));
  const std::string two = "mhz = 400\n" + speciesOf(2, "x") + speciesOf(3, "y") + speciesOf(3, "z");
  const BadCase cases[] = {
      {"syntax", replaced(kAB, "t2 = 0.3", "t2 = "), "bad.toml:5: Error while parsing key-value pair: expected value, saw '\\n'"},
      {"unknown key at the top", replaced(kAB, "mhz = 400", "mhz = 400\nMHz = 400"),
       "bad.toml:2: unknown key 'MHz' at the top of the file"},
      {"misspelt key in a species", replaced(kAB, "population", "popuation"),
       "bad.toml:4: unknown key 'popuation' in a species"},
      {"unknown key in a spin", replaced(kAB, "ppm = 3.3", "ppm = 3.3, shift = 1"),
       "bad.toml:6: unknown key 'shift' in a spin"},
      {"unknown key in a coupling", replaced(kAB, "j = -12.5", "j = -12.5, strong = true"),
       "bad.toml:7: unknown key 'strong' in a coupling"},
      {"unknown key in an exchange", replaced(kAB, "species = \"chair\"\n", "species = \"chair\"\nrate = 3\n"),
       "bad.toml:10: unknown key 'rate' in an exchange within a species"},
      {"mixed exchange", replaced(kAB, "species = \"chair\"\n", "species = \"chair\"\nfrom = \"chair\"\n"),
       "bad.toml:10: unknown key 'from' in an exchange within a species"},
      {"no mhz", replaced(kAB, "mhz = 400", ""), "bad.toml:1: the file has no 'mhz'"},
      {"no species", "mhz = 400\n", "bad.toml:1: the file has no [[species]]"},
      {"no t2", replaced(kAB, "t2 = 0.3\n", ""), "bad.toml:2: species 'chair' has no 't2'"},
      {"no spins", "mhz = 400\n" + speciesOf(0), "bad.toml:2: species 's' has no spins"},
      {"text for a number", replaced(kAB, "population = 1", "population = \"1\""),
       "bad.toml:4: the population of species 'chair' must be a number"},
      {"number for a name", replaced(kAB, "name = \"chair\"", "name = 7"),
       "bad.toml:3: the name of a species must be a text in quotes"},
      {"weak not a truth value", replaced(kAB, "j = -12.5", "j = -12.5, weak = 1"),
       "bad.toml:7: 'weak' must be true or false"},
      {"spins not a list", replaced(kAB, "spins = [ { name = \"Ha\", ppm = 3.1 }, { name = \"Hb\", ppm = 3.3 } ]", "spins = 2"),
       "bad.toml:6: the spins of species 'chair' must be a list of tables"},
      {"unknown spin in a coupling", replaced(kAB, "b = \"Hb\"", "b = \"Hc\""),
       "bad.toml:7: unknown spin 'Hc' in species 'chair'"},
      {"unknown spin in a permutation", replaced(kAB, "Hb = \"Ha\" }", "Hc = \"Ha\" }"),
       "bad.toml:10: unknown spin 'Hc' in species 'chair'"},
      {"unknown spin as a target", replaced(kAB, "Hb = \"Ha\" }", "Hb = \"Hx\" }"),
       "bad.toml:10: unknown spin 'Hx' in species 'chair'"},
      {"unknown species", replaced(kAB, "species = \"chair\"\n", "species = \"boat\"\n"),
       "bad.toml:9: unknown species 'boat'"},
      {"permutation leaves a spin out", replaced(kAB, "{ Ha = \"Hb\", Hb = \"Ha\" }", "{ Ha = \"Ha\" }"),
       "bad.toml:10: the permutation does not say where spin 'Hb' goes"},
      {"permutation not one-to-one", replaced(kAB, "Hb = \"Ha\" }", "Hb = \"Hb\" }"),
       "bad.toml:8: the map is not one-to-one: 'Ha' and 'Hb' both go to 'Hb'"},
      {"coupling with itself", replaced(kAB, "b = \"Hb\"", "b = \"Ha\""),
       "bad.toml:7: a coupling of spin 'Ha' with itself"},
      {"second coupling of a pair", replaced(kAB, "j = -12.5 }", "j = -12.5 }, { a = \"Hb\", b = \"Ha\", j = 1 }"),
       "bad.toml:7: a second coupling of 'Hb' and 'Ha'"},
      {"population zero", replaced(kAB, "population = 1", "population = 0"),
       "bad.toml:2: the population of species 'chair' must be positive"},
      {"population negative", replaced(kAB, "population = 1", "population = -2.5"),
       "bad.toml:2: the population of species 'chair' must be positive"},
      {"T2 zero", replaced(kAB, "t2 = 0.3", "t2 = 0.0"), "bad.toml:2: the T2 of species 'chair' must be positive"},
      {"T2 not a number", replaced(kAB, "t2 = 0.3", "t2 = nan"), "bad.toml:2: the T2 of species 'chair' must be positive"},
      {"mhz negative", replaced(kAB, "mhz = 400", "mhz = -400"),
       "bad.toml:1: the spectrometer frequency 'mhz' must be a positive number"},
      {"shift infinite", replaced(kAB, "ppm = 3.3", "ppm = inf"),
       "bad.toml:6: the shift of spin 'Hb' is not a finite number"},
      {"coefficient negative", kAB + std::string("coefficient = -1\n"),
       "bad.toml:8: the coefficient of an exchange must be a number not below 0"},
      {"second species of a name", "mhz = 400\n" + speciesOf(1) + speciesOf(1),
       "bad.toml:7: a second species 's'"},
      {"second spin of a name", replaced("mhz = 400\n" + speciesOf(3), "name = \"H2\"", "name = \"H0\""),
       "bad.toml:6: a second spin 'H0' in species 's'"},
      {"too many spins", nineSpins, "bad.toml:6: species 's' has 9 spins; at most 8 are supported"},
      {"too many species", fiveSpecies, "bad.toml:22: 5 species; at most 4 are supported"},
      {"map between different spin counts", two + "[[exchange]]\nfrom = \"x\"\nto = \"y\"\nmap = { H0 = \"H0\", H1 = \"H1\" }\n",
       "bad.toml:17: species 'x' has 2 spins and species 'y' 3 spins; a map needs as many spins on both sides"},
      {"map not one-to-one", two + "[[exchange]]\nfrom = \"y\"\nto = \"z\"\nmap = { H0 = \"H1\", H1 = \"H1\", H2 = \"H0\" }\n",
       "bad.toml:17: the map is not one-to-one: 'H0' and 'H1' both go to 'H1'"},
      {"map to itself", two + "[[exchange]]\nfrom = \"y\"\nto = \"y\"\nmap = { H0 = \"H1\", H1 = \"H0\", H2 = \"H2\" }\n",
       "bad.toml:19: an exchange from species 'y' to itself: write it with 'species' and 'permutation'"},
      {"map to an unknown species", two + "[[exchange]]\nfrom = \"y\"\nto = \"w\"\nmap = {}\n",
       "bad.toml:19: unknown species 'w'"},
      {"map not a table", two + "[[exchange]]\nfrom = \"y\"\nto = \"z\"\nmap = [\"H0\"]\n",
       "bad.toml:20: the map must be a table such as { Ha = \"Hb\", Hb = \"Ha\" }"},
      {"exchange not a table list", "mhz = 400\nexchange = 3\n" + speciesOf(1),
       "bad.toml:2: 'exchange' must be a list of tables"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // "bad.toml" is just the name to put in the message; the text is parsed from memory and no
    // such file is needed.
    EXPECT_THROW_MSG(parseCoupledSystem(c.text, "bad.toml"), DataFileError, c.message);
  }
}

TEST(CoupledFile, ReadsOnlyRegularFilesAndNamesAMissingOne) {
  TempDir dir;
  EXPECT_THROW(readCoupledSystem(dir.file("absent.toml")), DataFileError);
  // A folder raises the same type of error as a missing file.
  EXPECT_THROW(readCoupledSystem(dir.str()), DataFileError);
  const std::string path = dir.write("bad.toml", "mhz = 400\n");
  // When the text comes from disk, the message starts with the path as it was passed in, followed
  // by the line.
  EXPECT_THROW_MSG(readCoupledSystem(path), DataFileError, path + ":1: the file has no [[species]]");
}

TEST(CoupledFile, TakesTomlNamesAsCoupledSystems) {
  EXPECT_TRUE(isCoupledSystemPath("examples/coupled/ab_flip.toml"));
  EXPECT_FALSE(isCoupledSystemPath("Spin.dat"));
  // The name needs a dot before the ending: a file called just "toml" has no extension.
  EXPECT_FALSE(isCoupledSystemPath("toml"));
  // The last extension decides, so a .toml earlier in the name does not count.
  EXPECT_FALSE(isCoupledSystemPath("a.toml.dat"));
}

}  // namespace
