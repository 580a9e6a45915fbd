// The command-line rules every program shares: values as typed in both spellings, flags,
// the end of the options, --help and --version, commands, the one wording of every usage
// error, the usage text made from the table, the shared kinds of value, and the picture
// options.

#include "command_line/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "command_line/option_values.h"
#include "command_line/picture_options.h"
#include "test_support.h"

using namespace vorlamm;

namespace {

// A program with two valued options, a flag and any number of arguments; every handler
// adds what it receives to `seen`, in the order the handlers run.
struct Recorder {
  // parse adds to this list and never clears it, so a test that compares the handlers' record
  // needs a new Recorder for each command line.
  std::vector<std::string> seen;
  // The handlers stored in here capture the address of their Recorder. A copied or moved Recorder
  // would keep handlers that write to the old object.
  CommandLine commandLine{"prog"};

  // The order in which the options are declared matters: UsageIsMadeFromTheTable compares the
  // usage text made from this table line by line.
  Recorder() {
    commandLine.describe("Does things.", "Exit status: 0.");
    // Makes a handler that tags its value, so "a.dat" for --in is recorded as "in=a.dat". The
    // inner lambda copies name because the parameter is gone once record returns.
    auto record = [this](const std::string& name) {
      return [this, name](const std::string& value) { seen.push_back(name + "=" + value); };
    };
    // options() gives the table of a program without commands; the commands' tests use command()
    // instead.
    commandLine.options()
        .value("--in", "NAME", "input", record("in"))
        .value("--style", "xy|spc", "style",
               [this](const std::string& value) {
                 // Throws before recording, so a refused value leaves no entry. The exception
                 // carries only the accepted form; the command line puts the option and the typed
                 // text around it, giving "option '--style' takes xy or spc, not 'csv'".
                 if (value != "xy" && value != "spc") throw OptionValueError("xy or spc");
                 seen.push_back("style=" + value);
               })
        .flag("--debug", "debug", [this] { seen.push_back("debug"); })
        .argument("FILE", "files", record("file"), true);
  }

  // Returns what the handlers saw, or "help", "version" or the usage error's message.
  std::string parse(const std::vector<std::string>& words) {
    // Only UsageError is turned into text. Any other exception escapes and fails the test.
    try {
      // Help and version return at once, so entries left by earlier handlers do not show in the
      // result.
      switch (commandLine.parse(words)) {
        case CommandLine::Outcome::ShowHelp:
          return "help";
        case CommandLine::Outcome::ShowVersion:
          return "version";
        case CommandLine::Outcome::Run:
          break;
      }
    } catch (const UsageError& error) {
      return error.what();
    }
    std::string text;
    // Joins the entries with single spaces: "in=" and "debug" become "in= debug". With no entries
    // the result is an empty string.
    for (const std::string& s : seen) text += (text.empty() ? "" : " ") + s;
    return text;
  }
};

// Each command line against what the handlers see, or --help and --version, or the usage
// error it gives.
TEST(CommandLine, EachLineHasOneOutcome) {
  struct Case {
    std::vector<std::string> words;
    const char* outcome;
  };
  // An option that needs a value takes the next word whatever it looks like, so --in followed by
  // --help records "in=--help" and help is not shown. Only the first "=" splits a word: "--in=a=b"
  // gives "a=b". An empty value after "=" still counts as one, which is why "--debug=" is refused.
  // A refused value or unknown option before --help does not stop help from winning, but a "--"
  // before it does.
  const Case cases[] = {
      // Values reach the handlers as typed, in the order of the words.
      {{"--in", "a.dat"}, "in=a.dat"},
      {{"--in=a.dat"}, "in=a.dat"},
      {{"--in", "-10.0"}, "in=-10.0"},
      {{"--in=-x"}, "in=-x"},
      {{"--in", ""}, "in="},
      {{"--in="}, "in="},
      {{"--in=", "--debug"}, "in= debug"},
      {{"--in", "--debug"}, "in=--debug"},
      {{"--in", "--in=x"}, "in=--in=x"},
      {{"--in=a=b"}, "in=a=b"},
      {{"--in", "[1,2]"}, "in=[1,2]"},
      {{"--in", "{}"}, "in={}"},
      {{"--in", "a", "--in", "b"}, "in=a in=b"},
      {{"x.dat", "--debug", "y.dat", "--style=spc"}, "file=x.dat debug file=y.dat style=spc"},
      {{"--", "--in", "-x"}, "file=--in file=-x"},
      {{"--debug", "--debug"}, "debug debug"},
      {{"--in", "--help"}, "in=--help"},
      // One wording for each mistake; the first in the order of the words is reported.
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"--bogus=1"}, "unknown option '--bogus=1'"},
      {{"-x"}, "unknown option '-x'"},
      {{"--in"}, "option '--in' needs a value"},
      {{"a.dat", "--in"}, "option '--in' needs a value"},
      {{"--debug=yes"}, "option '--debug' takes no value"},
      {{"--debug="}, "option '--debug' takes no value"},
      {{"--help=1"}, "option '--help' takes no value"},
      {{"--style", "csv"}, "option '--style' takes xy or spc, not 'csv'"},
      {{"--style="}, "option '--style' takes xy or spc, not ''"},
      {{"--style", "csv", "--style", "tsv"}, "option '--style' takes xy or spc, not 'csv'"},
      // --help and --version win over everything but the end of the options.
      {{"--help"}, "help"},
      {{"--style", "csv", "--help"}, "help"},
      {{"--bogus", "--help"}, "help"},
      {{"--version"}, "version"},
      {{"a.dat", "--version"}, "version"},
      {{"--", "--help"}, "file=--help"},
  };
  for (const Case& c : cases) {
    // The cases share one EXPECT_EQ, so the trace tells which of them failed.
    SCOPED_TRACE(c.outcome);
    // A new Recorder for each case keeps entries of one line out of the next.
    Recorder recorder;
    EXPECT_EQ(recorder.parse(c.words), c.outcome);
  }
}

// Covers the rules that tie options to each other: require, together, apart, with and without a
// reason, and the program's own check.
TEST(CommandLine, RequiredPairedAndExclusiveOptions) {
  struct Case {
    std::vector<std::string> words;
    const char* message;  // "" when the line is accepted
  };
  // The case with --series and --one would also fail the check below, since one is set and spin is
  // "s". The expected message is that of apart, so these rules must be judged before the check
  // runs.
  const Case cases[] = {
      {{"--spin", "s"}, ""},
      {{}, "option '--spin' is required"},
      {{"--spin", "s", "--from", "1"}, "options '--from' and '--to' go together"},
      {{"--spin", "s", "--to", "1"}, "options '--from' and '--to' go together"},
      {{"--spin", "s", "--from", "1", "--to", "2"}, ""},
      {{"--spin", "s", "--series", "--one"}, "options '--series' and '--one' cannot be used together"},
      {{"--spin", "s", "--series", "--debug"},
       "options '--series' and '--debug' cannot be used together: every run would write debug.txt"},
      {{"--spin", "s", "--one", "--debug"}, "--one needs a spin system with a name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Built anew for each case, as its handlers refer to the locals of this round.
    CommandLine commandLine("prog");
    std::string spin;
    // Handlers of valued options receive a string and those of flags receive nothing, so two idle
    // ones are needed. The rules look at which options were given, not at what their handlers did.
    auto ignore = [](const std::string&) {};
    auto nothing = [] {};
    bool one = false;
    // The optional third argument of apart is a reason, which the message shows after a colon.
    commandLine.options()
        .value("--spin", "FILE", "", [&](const std::string& value) { spin = value; })
        .value("--from", "PPM", "", ignore)
        .value("--to", "PPM", "", ignore)
        .flag("--series", "", nothing)
        .flag("--one", "", [&] { one = true; })
        .flag("--debug", "", nothing)
        .require("--spin")
        .together("--from", "--to")
        .apart("--series", "--one")
        .apart("--series", "--debug", "every run would write debug.txt")
        .check([&] {
          // Reads what the handlers stored, so the check has to run after them. The text of a
          // UsageError thrown here is reported unchanged, unlike that of an OptionValueError.
          if (one && spin == "s") throw UsageError("--one needs a spin system with a name");
        });
    std::string outcome;
    try {
      // If parse throws, outcome takes the message; if it returns, outcome stays empty and matches
      // the "" of an accepted line.
      EXPECT_EQ(commandLine.parse(c.words), CommandLine::Outcome::Run);
    } catch (const UsageError& error) {
      outcome = error.what();
    }
    EXPECT_EQ(outcome, c.message);
  }
}

// Checks that the first word picks a command, and that the words after it are judged by that
// command's table alone.
TEST(CommandLine, CommandsTakeTheirOwnOptions) {
  struct Case {
    std::vector<std::string> words;
    const char* outcome;  // the command and what its handlers saw, or the error
  };
  // A command's name counts only in first place: "--spin=eyring" is a plain value, and "eyring"
  // after rate's options is an unexpected argument. Without a command even --json is unknown,
  // though both commands have it. Help wins over a missing required option, so "rate --help" gives
  // help and not the complaint about --spin. The "--" lets a table's name begin with a dash.
  const Case cases[] = {
      {{"rate", "--spin", "s.dat", "--json"}, "rate: spin=s.dat json"},
      {{"rate", "--spin=eyring"}, "rate: spin=eyring"},
      {{"eyring", "t.txt"}, "eyring: table=t.txt"},
      {{"eyring", "--json", "--", "-t.txt"}, "eyring: json table=-t.txt"},
      {{"rate", "--help"}, "help"},
      {{"eyring", "--version"}, "version"},
      {{}, "name a command: rate or eyring"},
      {{"--json"}, "unknown option '--json'"},
      {{"fit"}, "unknown command 'fit'"},
      {{"eyring", "--spin", "s.dat", "t.txt"}, "unknown option '--spin'"},
      {{"rate"}, "option '--spin' is required"},
      {{"eyring"}, "argument TABLE is required"},
      {{"eyring", "a.txt", "b.txt"}, "unexpected argument 'b.txt'"},
      {{"rate", "--spin", "s", "eyring"}, "unexpected argument 'eyring'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outcome);
    // Each entry starts with a space, so the chosen command, a colon and this string join to
    // "rate: spin=s.dat json".
    std::string seen;
    auto record = [&](const std::string& name) {
      return [&seen, name](const std::string& value) { seen += " " + name + "=" + value; };
    };
    CommandLine commandLine("prog");
    // Both commands declare their own --json; the two do not clash because each table is separate.
    commandLine.command("rate", "fits a rate")
        .value("--spin", "FILE", "spin system", record("spin"))
        .flag("--json", "as JSON", [&] { seen += " json"; })
        .require("--spin");
    // TABLE is declared without the repeat argument, so "b.txt" after "a.txt" is refused.
    commandLine.command("eyring", "fits a line")
        .flag("--json", "as JSON", [&] { seen += " json"; })
        .argument("TABLE", "the table", record("table"))
        .require("TABLE");
    std::string outcome;
    try {
      switch (commandLine.parse(c.words)) {
        case CommandLine::Outcome::ShowHelp:
          outcome = "help";
          break;
        case CommandLine::Outcome::ShowVersion:
          outcome = "version";
          break;
        case CommandLine::Outcome::Run:
          // The command's name is read only after a normal parse, as the other outcomes do not
          // need it.
          outcome = commandLine.chosenCommand() + ":" + seen;
          break;
      }
    } catch (const UsageError& error) {
      outcome = error.what();
    }
    EXPECT_EQ(outcome, c.outcome);
  }
}

// Compares the whole text twice: for a program with one table and for one with commands. A change
// in spacing or order fails it.
TEST(CommandLine, UsageIsMadeFromTheTable) {
  Recorder recorder;
  // Added after FILE to show that the usage line keeps the order of declaration and does not move
  // arguments to the end. The line break in the help text must continue in the help column.
  recorder.commandLine.options().value("--threads", "N", "at most N threads\nof the machine's cores",
                                       [](const std::string&) {});
  // The help column is set by the longest entry: "--style xy|spc" has 14 characters, and with an
  // indent of 2 and a gap of 2 the help texts start after 18. The second line of --threads is
  // indented by the same 18.
  EXPECT_EQ(recorder.commandLine.usage(),
            "Usage: prog [--in NAME] [--style xy|spc] [--debug] FILE... [--threads N]\n"
            "\n"
            "Does things.\n"
            "\n"
            "  --in NAME       input\n"
            "  --style xy|spc  style\n"
            "  --debug         debug\n"
            "  FILE...         files\n"
            "  --threads N     at most N threads\n"
            "                  of the machine's cores\n"
            "  --help          show this text\n"
            "  --version       show the program's version\n"
            "\n"
            "Exit status: 0.\n");

  CommandLine commands("prog");
  auto ignore = [](const std::string&) {};
  OptionTable& rate = commands.command("rate", "fits a rate.");
  // Eight options are enough for the usage line to name just the required ones and put [OPTION]...
  // for the rest, while the short eyring command is still written out in full.
  for (const char* name :
       {"--spin", "--exp", "--from", "--to", "--rate", "--temperature", "--out", "--plot"}) {
    // The empty help text checks that such a line ends right after the entry, with no trailing
    // spaces.
    rate.value(name, "VALUE", "", ignore);
  }
  rate.require("--spin").require("--exp");
  commands.command("eyring", "fits a line.")
      .argument("TABLE", "the table", ignore)
      .flag("--json", "as JSON", [] {})
      .require("TABLE");
  // Both commands share one help column. Its width comes from "--temperature VALUE" with 19
  // characters, although that line has no help itself, so the texts of eyring and of --help line
  // up with it. --help and --version are listed once, after all commands.
  EXPECT_EQ(commands.usage(),
            "Usage: prog rate --spin VALUE --exp VALUE [OPTION]...\n"
            "  or:  prog eyring TABLE [--json]\n"
            "\n"
            "rate: fits a rate.\n"
            "  --spin VALUE\n"
            "  --exp VALUE\n"
            "  --from VALUE\n"
            "  --to VALUE\n"
            "  --rate VALUE\n"
            "  --temperature VALUE\n"
            "  --out VALUE\n"
            "  --plot VALUE\n"
            "\n"
            "eyring: fits a line.\n"
            "  TABLE                the table\n"
            "  --json               as JSON\n"
            "\n"
            "  --help               show this text\n"
            "  --version            show the program's version\n");
}

// Checks run, the form main uses: what it returns, and which of the two streams gets which text.
TEST(CommandLine, RunPrintsHelpVersionAndUsageErrors) {
  struct Case {
    std::vector<std::string> words;
    std::optional<int> status;
    std::string out, err;
  };
  // One Recorder can serve all cases here because only the status and the streams are compared,
  // not the entries the handlers leave behind.
  Recorder recorder;
  const std::string usage = recorder.commandLine.usage();
  // An empty status tells the caller to go on, and then nothing may be printed. Help goes to the
  // output stream with status 0; a usage error puts the program's name, the message, a blank line
  // and the usage on the error stream.
  const Case cases[] = {
      {{"--in", "a"}, std::nullopt, "", ""},
      {{"--help"}, 0, usage, ""},
      {{"--version"}, 0, "prog " + std::string(VORLAMM_VERSION) + "\n", ""},
      {{"--bogus"}, kExitUsage, "", "prog: unknown option '--bogus'\n\n" + usage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out + c.err);
    // The first word stands for the program's name, which argv holds in main, so the case's own
    // words start at index 1.
    std::vector<std::string> words = {"prog"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    // The pointers lead into the strings of words, so words must be complete before this loop and
    // stay unchanged until run returns. The copy is needed because the case is const and argv
    // takes char*.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    std::ostringstream out, err;
    EXPECT_EQ(recorder.commandLine.run(static_cast<int>(argv.size()), argv.data(), out, err), c.status);
    EXPECT_EQ(out.str(), c.out);
    EXPECT_EQ(err.str(), c.err);
  }
}

// Covers the format read from a picture's file name, then the two option values that set a
// picture's size and its file.
TEST(PictureOptions, NamesAndSizes) {
  struct NameCase {
    const char* name;
    std::optional<PictureFormat> format;
  };
  // Only the ending decides, in either letter case: the ".svg" inside "dir.svg/a.Svg" plays no
  // part. The dot is needed, so "png" has no format, yet ".svg" alone has one.
  const NameCase names[] = {
      {"a.png", PictureFormat::Png},
      {"A.PNG", PictureFormat::Png},
      {"dir.svg/a.Svg", PictureFormat::Svg},
      {"a.jpg", std::nullopt},
      {"png", std::nullopt},
      {".svg", PictureFormat::Svg},
      {"", std::nullopt},
  };
  for (const NameCase& c : names) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pictureFormatOf(c.name), c.format);
  }

  struct SizeCase {
    std::vector<std::string> words;
    const char* outcome;  // "WxH picture" or the usage error
  };
  // Both limits are included: 1x20000 passes, while 0x5 and 20001x5 are refused. The first case
  // shows the default size, and its outcome ends in a space because no picture name follows. The
  // name is kept as typed, so "a.SVG" stays in capitals.
  const SizeCase sizes[] = {
      {{}, "1200x800 "},
      {{"--size", "640x480", "--export", "a.SVG"}, "640x480 a.SVG"},
      {{"--size=1x20000"}, "1x20000 "},
      {{"--size", "12x"}, "option '--size' takes WIDTHxHEIGHT in pixels (1 to 20000), not '12x'"},
      {{"--size", "0x5"}, "option '--size' takes WIDTHxHEIGHT in pixels (1 to 20000), not '0x5'"},
      {{"--size", "20001x5"}, "option '--size' takes WIDTHxHEIGHT in pixels (1 to 20000), not '20001x5'"},
      {{"--size", "5x5x5"}, "option '--size' takes WIDTHxHEIGHT in pixels (1 to 20000), not '5x5x5'"},
      {{"--export", "a.jpg"}, "option '--export' takes a file name ending in .png or .svg, not 'a.jpg'"},
  };
  for (const SizeCase& c : sizes) {
    SCOPED_TRACE(c.outcome);
    // Starts from the default, which remains when --size is not given.
    PictureSize size = kDefaultPictureSize;
    std::string picture;
    CommandLine commandLine("prog");
    commandLine.options()
        .value("--size", "WxH", "", pictureSizeOption(size))
        .value("--export", "FILE", "", pictureFileOption(picture));
    std::string outcome;
    try {
      // The result is not looked at, since no case asks for help or the version. A refused value
      // throws, so the line below runs only for accepted ones.
      commandLine.parse(c.words);
      outcome = std::to_string(size.width) + "x" + std::to_string(size.height) + " " + picture;
    } catch (const UsageError& error) {
      outcome = error.what();
    }
    EXPECT_EQ(outcome, c.outcome);
  }
}

// The shared kinds of value: what each stores, or the usage error it gives.
TEST(OptionValues, NumbersWholeNumbersAndNameLists) {
  struct Case {
    std::vector<std::string> words;
    const char* outcome;  // "number positive whole names" or the usage error
  };
  // The lower limit of -3 is accepted and -4 is not. "1e999" looks like a number but is beyond the
  // range of a double, and "2.0" is no whole number. A list keeps the typed order and its repeats,
  // so "b,a,b" gives "bab"; an empty name is refused, be it the whole list or the part after a
  // last comma.
  const Case cases[] = {
      {{}, "none none 7 "},
      {{"--number", "-2.5e1", "--positive", ".5", "--whole", "3"}, "-25 0.5 3 "},
      {{"--whole", "-3"}, "none none -3 "},
      {{"--names", "b,a,b"}, "none none 7 bab"},
      {{"--number", "1,5"}, "option '--number' takes a number, not '1,5'"},
      {{"--number", "1e999"}, "option '--number' takes a number, not '1e999'"},
      {{"--positive", "0"}, "option '--positive' takes a positive number, not '0'"},
      {{"--positive", "-1"}, "option '--positive' takes a positive number, not '-1'"},
      {{"--whole", "-4"}, "option '--whole' takes a whole number from -3, not '-4'"},
      {{"--whole", "2.0"}, "option '--whole' takes a whole number from -3, not '2.0'"},
      {{"--names", "a,c"}, "option '--names' takes a, b or several separated by commas, not 'a,c'"},
      {{"--names", "a,"}, "option '--names' takes a, b or several separated by commas, not 'a,'"},
      {{"--names", ""}, "option '--names' takes a, b or several separated by commas, not ''"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outcome);
    std::optional<double> number;
    // A plain double cannot show whether it was set, unlike the optional above, so positiveGiven
    // records that separately.
    double positive = 0;
    bool positiveGiven = false;
    // The 7 shows up in the outcome whenever --whole is left out, which proves that the option
    // does not touch its target unless given.
    int whole = 7;
    std::string names;
    CommandLine commandLine("prog");
    commandLine.options()
        .value("--number", "X", "", numberOption(number))
        .value("--positive", "X", "", [&](const std::string& text) {
          // Builds the shared handler and calls it at once with the text. For a refused value it
          // throws, so positiveGiven stays false and the command line words the error as it would
          // for the handler alone.
          positiveNumberOption(positive)(text);
          positiveGiven = true;
        })
        .value("--whole", "N", "", wholeNumberOption(whole, -3))
        .value("--names", "LIST", "", nameListOption({"a", "b"}, [&](const std::string& name) { names += name; }));
    std::string outcome;
    try {
      commandLine.parse(c.words);
      // The stream's default format drops the typed spelling: "-2.5e1" comes out as -25 and ".5"
      // as 0.5.
      std::ostringstream text;
      if (number) text << *number; else text << "none";
      text << " ";
      if (positiveGiven) text << positive; else text << "none";
      text << " " << whole << " " << names;
      outcome = text.str();
    } catch (const UsageError& error) {
      outcome = error.what();
    }
    EXPECT_EQ(outcome, c.outcome);
  }
}

}  // namespace
