#pragma once
// The command lines of vorlamm-calc, vorlamm-fit and vorlamm-view under one set of rules,
// parsed by CLI11:
//   - "--name value" and "--name=value" alike; the value is handed over exactly as typed,
//     also when it is empty or starts with "-" ("--start -10.0", "--points=");
//   - a flag takes no value; "--" ends the options, so that the words after it are
//     arguments even when they start with "-";
//   - --help prints the usage and --version the program's name and version, both on
//     standard output, and the program exits with status 0;
//   - any other mistake is a UsageError with one wording for all programs, printed after
//     the program's name and followed by the usage on standard error; exit status 2.
// Each program describes its options (and its commands, each with options of its own) in
// one table, a function that fills a CommandLine; the usage text is made from the same
// table. Adding an option is one call in that table; adding a command is a call to
// command() with the options that follow it. Handlers run in the order of the command line, after the whole
// line has been split into options and arguments.

#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorlamm {

// The exit status after a usage error.
inline constexpr int kExitUsage = 2;

// A command line that cannot be followed; what() is the one-line reason.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Thrown by an option's handler for a value it cannot take; what() says what the option
// takes ("xy or spc"), and the command line reports "option '--style' takes xy or spc,
// not 'csv'".
class OptionValueError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Receives the value of an option, or an argument, as typed.
using ValueHandler = std::function<void(const std::string& value)>;
// Is called each time a flag is given.
using FlagHandler = std::function<void()>;

// Returns a handler that stores the value in `text` exactly as typed.
ValueHandler storeText(std::string& text);

// The options and arguments of a program, or of one of its commands.
class OptionTable {
 public:
  // Adds the option "--name VALUE". `help` describes it in the usage; each "\n" in it
  // starts a continuation line.
  OptionTable& value(std::string name, std::string valueName, std::string help, ValueHandler handle);
  // Adds the flag "--name".
  OptionTable& flag(std::string name, std::string help, FlagHandler handle);
  // Adds an argument that is not an option, such as "TABLE"; `many` takes any number.
  OptionTable& argument(std::string name, std::string help, ValueHandler handle, bool many = false);
  // Makes the option or argument `name` required.
  OptionTable& require(const std::string& name);
  // Requires the two options to be given both or neither.
  OptionTable& together(const std::string& first, const std::string& second);
  // Refuses the two options together; a `reason` follows the message after ": ".
  OptionTable& apart(const std::string& first, const std::string& second, std::string reason = {});
  // Adds a check that runs after the handlers and throws UsageError when the options
  // given do not go together.
  OptionTable& check(std::function<void()> check);

  // One option or argument of the table.
  struct Entry {
    enum class Kind { Value, Flag, Argument, Arguments };
    Kind kind = Kind::Flag;
    std::string name;       // "--dir", or an argument's name "TABLE"
    std::string valueName;  // "DIR" for a value
    std::string help;
    ValueHandler onValue;
    FlagHandler onFlag;
    bool required = false;
  };
  // A pair of options that must come together or apart.
  struct Pair {
    std::string first, second, reason;
  };

 private:
  friend class CommandLine;
  Entry& entry(const std::string& name);
  const Entry* find(const std::string& name) const;
  // Throws UsageError unless the entries given (with how often) satisfy the table's
  // requirements, pairs and checks.
  void verify(const std::map<const Entry*, std::size_t>& given) const;

  std::vector<Entry> entries_;
  std::vector<Pair> together_;
  std::vector<Pair> apart_;
  std::vector<std::function<void()>> checks_;
};

// A program's command line: its options, its commands, its usage text and the parse.
class CommandLine {
 public:
  // `program` names the program in the usage and in messages.
  explicit CommandLine(std::string program);
  ~CommandLine();
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  // Sets the texts of the usage: `description` follows the synopsis, `footer` ends it.
  CommandLine& describe(std::string description, std::string footer);

  // Returns the options of the program itself (of a program without commands, all).
  OptionTable& options() { return options_; }
  // Adds a command, the first word of the command line, with the options that follow it.
  OptionTable& command(std::string name, std::string description);

  // What a parse leaves the program to do.
  enum class Outcome { Run, ShowHelp, ShowVersion };
  // Parses the words after the program's name: calls the handlers in the order of the
  // words, then checks what is required and what goes together. Throws UsageError.
  Outcome parse(const std::vector<std::string>& words);
  // Returns the command the last parse chose; empty for a program without commands.
  const std::string& chosenCommand() const { return chosen_; }

  // Parses a program's arguments and answers --help, --version and usage errors on `out`
  // and `err`. Returns the exit status when the program has nothing more to do.
  std::optional<int> run(int argc, char** argv, std::ostream& out, std::ostream& err);

  // Returns the usage text: the synopsis, the description, the options of the program and
  // of each command, and the footer.
  std::string usage() const;
  // Returns "vorlamm-calc 1.0.0": the program's name and the project's version.
  std::string versionLine() const;

 private:
  struct Command {
    std::string name;
    std::string description;
    OptionTable options;
  };
  std::string synopsis() const;

  std::string program_;
  std::string description_;
  std::string footer_;
  OptionTable options_;
  std::vector<std::unique_ptr<Command>> commands_;
  std::string chosen_;
};

}  // namespace vorlamm
