#include "command_line/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <map>
#include <ostream>

namespace vorlamm {

namespace {

using Entry = OptionTable::Entry;
using Kind = Entry::Kind;

// The usage lists the options' labels in a column at least this wide.
constexpr std::size_t kLabelColumn = 14;
// Synopsis lines are wrapped before this column.
constexpr std::size_t kSynopsisWidth = 90;

// Every program answers --help and --version, before any other option.
const Entry kHelpEntry{Kind::Flag, "--help", "", "show this text", {}, {}, false};
const Entry kVersionEntry{Kind::Flag, "--version", "", "show the program's version", {}, {}, false};

std::string quoted(const std::string& word) { return "'" + word + "'"; }

// Returns how messages name an option or argument: "option '--dir'", "argument TABLE".
std::string whose(const Entry& entry) {
  return entry.kind == Kind::Value || entry.kind == Kind::Flag ? "option " + quoted(entry.name)
                                                               : "argument " + entry.name;
}

// Returns the entry as the usage lists it: "--dir DIR", "--debug", "TABLE", "FILE...".
std::string label(const Entry& entry) {
  switch (entry.kind) {
    case Kind::Value:
      return entry.name + " " + entry.valueName;
    case Kind::Arguments:
      return entry.name + "...";
    case Kind::Flag:
    case Kind::Argument:
      break;
  }
  return entry.name;
}

// Returns the entry as the synopsis shows it: options that may be left out in brackets.
std::string synopsisWord(const Entry& entry) {
  const bool optional = !entry.required && (entry.kind == Kind::Value || entry.kind == Kind::Flag);
  return optional ? "[" + label(entry) + "]" : label(entry);
}

// Returns `lead` and the words, wrapped so that continuation lines start under the first
// word.
std::string wrapped(const std::string& lead, const std::vector<std::string>& words) {
  const std::string indent(lead.size() + 1, ' ');
  std::string text = lead;
  std::size_t lineLength = lead.size();
  for (const std::string& word : words) {
    if (lineLength > lead.size() && lineLength + 1 + word.size() > kSynopsisWidth) {
      text += "\n" + indent + word;
      lineLength = indent.size() + word.size();
    } else {
      text += " " + word;
      lineLength += 1 + word.size();
    }
  }
  return text + "\n";
}

// Returns the lines that list the entries, each label padded to `width` and its help
// after it, continuation lines of the help indented as far.
std::string listing(const std::vector<Entry>& entries, std::size_t width) {
  std::string text;
  for (const Entry& entry : entries) {
    const std::string name = label(entry);
    text += "  " + name;
    if (!entry.help.empty()) text += std::string(width - name.size(), ' ');
    for (char c : entry.help) {
      text += c;
      if (c == '\n') text += std::string(2 + width, ' ');
    }
    text += "\n";
  }
  return text;
}

std::size_t labelWidth(const std::vector<Entry>& entries) {
  std::size_t width = kLabelColumn;
  for (const Entry& entry : entries) width = std::max(width, label(entry).size());
  return width;
}

}  // namespace

ValueHandler storeText(std::string& text) {
  return [&text](const std::string& value) { text = value; };
}

OptionTable& OptionTable::value(std::string name, std::string valueName, std::string help,
                                ValueHandler handle) {
  entries_.push_back(
      {Kind::Value, std::move(name), std::move(valueName), std::move(help), std::move(handle), {}, false});
  return *this;
}

OptionTable& OptionTable::flag(std::string name, std::string help, FlagHandler handle) {
  entries_.push_back({Kind::Flag, std::move(name), {}, std::move(help), {}, std::move(handle), false});
  return *this;
}

OptionTable& OptionTable::argument(std::string name, std::string help, ValueHandler handle, bool many) {
  entries_.push_back({many ? Kind::Arguments : Kind::Argument,
                      std::move(name),
                      {},
                      std::move(help),
                      std::move(handle),
                      {},
                      false});
  return *this;
}

OptionTable& OptionTable::require(const std::string& name) {
  entry(name).required = true;
  return *this;
}

OptionTable& OptionTable::together(const std::string& first, const std::string& second) {
  together_.push_back({entry(first).name, entry(second).name, {}});
  return *this;
}

OptionTable& OptionTable::apart(const std::string& first, const std::string& second, std::string reason) {
  apart_.push_back({entry(first).name, entry(second).name, std::move(reason)});
  return *this;
}

OptionTable& OptionTable::check(std::function<void()> check) {
  checks_.push_back(std::move(check));
  return *this;
}

OptionTable::Entry& OptionTable::entry(const std::string& name) {
  for (Entry& e : entries_) {
    if (e.name == name) return e;
  }
  throw std::logic_error("the option table has no " + name);
}

const OptionTable::Entry* OptionTable::find(const std::string& name) const {
  for (const Entry& e : entries_) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

void OptionTable::verify(const std::map<const Entry*, std::size_t>& given) const {
  auto isGiven = [&](const std::string& name) { return given.contains(find(name)); };
  for (const Entry& entry : entries_) {
    if (entry.required && !given.contains(&entry)) throw UsageError(whose(entry) + " is required");
  }
  for (const Pair& pair : together_) {
    if (isGiven(pair.first) != isGiven(pair.second)) {
      throw UsageError("options " + quoted(pair.first) + " and " + quoted(pair.second) + " go together");
    }
  }
  for (const Pair& pair : apart_) {
    if (isGiven(pair.first) && isGiven(pair.second)) {
      throw UsageError("options " + quoted(pair.first) + " and " + quoted(pair.second) +
                       " cannot be used together" + (pair.reason.empty() ? "" : ": " + pair.reason));
    }
  }
  for (const std::function<void()>& check : checks_) check();
}

CommandLine::CommandLine(std::string program) : program_(std::move(program)) {}

CommandLine::~CommandLine() = default;

CommandLine& CommandLine::describe(std::string description, std::string footer) {
  description_ = std::move(description);
  footer_ = std::move(footer);
  return *this;
}

OptionTable& CommandLine::command(std::string name, std::string description) {
  commands_.push_back(std::make_unique<Command>(Command{std::move(name), std::move(description), {}}));
  return commands_.back()->options;
}

namespace {

// Splits "--name=value" into "--name" and "value" for the options that take a value, and
// refuses a value given to a flag, so that "--name=value" means exactly "--name value":
// CLI11 itself would read "--name=" as "--name" waiting for the next word, and
// "--flag=value" as a value for the flag. A word that is an option's value, or follows
// "--", is left as it is. `find` looks an option up among those that may come where the
// word stands, and `enter` tells it that a word names a command.
template <class Find, class Enter>
std::vector<std::string> splitInlineValues(const std::vector<std::string>& words, Find&& find,
                                           Enter&& enter) {
  std::vector<std::string> split;
  const Entry* waiting = nullptr;  // the option whose value is the next word
  bool optionsEnded = false;
  for (const std::string& word : words) {
    if (waiting != nullptr || optionsEnded) {
      split.push_back(word);
      waiting = nullptr;
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
    } else if (word.starts_with("--")) {
      const std::size_t equals = word.find('=');
      const Entry* option = find(word.substr(0, equals));
      if (option != nullptr && option->kind == Kind::Flag && equals != std::string::npos) {
        throw UsageError(whose(*option) + " takes no value");
      }
      if (option != nullptr && option->kind == Kind::Value) {
        split.push_back(option->name);
        if (equals == std::string::npos) {
          waiting = option;
        } else {
          split.push_back(word.substr(equals + 1));
        }
        continue;
      }
    } else {
      enter(word);
    }
    split.push_back(word);
  }
  if (waiting != nullptr) throw UsageError(whose(*waiting) + " needs a value");
  return split;
}

// Declares the entries of a table to CLI11, which keeps every value as typed, and records
// in `entryOf` which entry each of its options stands for.
void declare(CLI::App& app, const std::vector<Entry>& entries,
             std::map<const CLI::Option*, const Entry*>& entryOf) {
  for (const Entry& entry : entries) {
    CLI::Option* option = nullptr;
    switch (entry.kind) {
      case Kind::Flag:
        option = app.add_flag(entry.name);
        break;
      case Kind::Value:
      case Kind::Argument:
        option = app.add_option(entry.name)->expected(1);
        break;
      case Kind::Arguments:
        option = app.add_option(entry.name)
                     ->expected(0, CLI::detail::expected_max_vector_size)
                     ->allow_extra_args();
        break;
    }
    entryOf[option] = &entry;
  }
}

// Refuses the first word CLI11 found no place for.
void refuseLeftovers(const CLI::App& app, bool hasCommands) {
  for (const std::string& word : app.remaining(true)) {
    if (word == "--") continue;  // the end of the options itself
    if (word.size() > 1 && word.front() == '-') throw UsageError("unknown option " + quoted(word));
    if (hasCommands && app.get_subcommands().empty()) throw UsageError("unknown command " + quoted(word));
    throw UsageError("unexpected argument " + quoted(word));
  }
}

// Calls the handlers of what the parsed apps were given, in the order of the words, and
// returns how often each entry was given.
std::map<const Entry*, std::size_t> runHandlers(const std::vector<const CLI::App*>& parsed,
                                                const std::map<const CLI::Option*, const Entry*>& entryOf) {
  std::map<const Entry*, std::size_t> given;
  for (const CLI::App* from : parsed) {
    for (const CLI::Option* option : from->parse_order()) {
      const Entry& entry = *entryOf.at(option);
      const std::size_t index = given[&entry]++;
      if (entry.kind == Kind::Flag) {
        if (entry.onFlag) entry.onFlag();
        continue;
      }
      const std::string& value = option->results().at(index);
      try {
        entry.onValue(value);
      } catch (const OptionValueError& error) {
        throw UsageError(whose(entry) + " takes " + error.what() + ", not " + quoted(value));
      }
    }
  }
  return given;
}

}  // namespace

CommandLine::Outcome CommandLine::parse(const std::vector<std::string>& words) {
  chosen_.clear();
  CLI::App app(description_, program_);
  app.set_help_flag();  // --help is a flag of the table below, answered after the parse
  app.allow_extras();   // words that fit nowhere are reported below, in this module's words
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  std::map<const CLI::Option*, const Entry*> entryOf;
  const std::vector<Entry> common = {kHelpEntry, kVersionEntry};
  declare(app, common, entryOf);
  declare(app, options_.entries_, entryOf);
  for (const std::unique_ptr<Command>& command : commands_) {
    CLI::App* sub = app.add_subcommand(command->name, command->description);
    sub->allow_extras();
    sub->fallthrough();  // --help and --version after the command name
    declare(*sub, command->options.entries_, entryOf);
  }
  if (!commands_.empty()) app.require_subcommand(0, 1);

  // Which table the words belong to: the program's, then the command's once it is named.
  const OptionTable* scope = &options_;
  auto find = [&](const std::string& name) -> const Entry* {
    for (const Entry* everywhere : {&kHelpEntry, &kVersionEntry}) {
      if (everywhere->name == name) return everywhere;
    }
    if (const Entry* entry = scope->find(name)) return entry;
    return options_.find(name);
  };
  auto enter = [&](const std::string& word) {
    if (scope != &options_) return;
    for (const std::unique_ptr<Command>& command : commands_) {
      if (command->name == word) scope = &command->options;
    }
  };
  std::vector<std::string> split = splitInlineValues(words, find, enter);
  std::reverse(split.begin(), split.end());  // CLI11 takes the words last first
  try {
    app.parse(split);
  } catch (const CLI::ParseError& error) {
    throw UsageError(error.what());
  }

  if (app.get_option(kHelpEntry.name)->count() > 0) return Outcome::ShowHelp;
  if (app.get_option(kVersionEntry.name)->count() > 0) return Outcome::ShowVersion;

  refuseLeftovers(app, !commands_.empty());
  std::vector<const CLI::App*> parsed = {&app};
  std::vector<const OptionTable*> tables = {&options_};
  if (!commands_.empty()) {
    if (app.get_subcommands().empty()) {
      // "rate", "rate or eyring", "rate, eyring or series"
      std::string names;
      for (std::size_t i = 0; i < commands_.size(); ++i) {
        const char* joint = i == 0 ? "" : i + 1 == commands_.size() ? " or " : ", ";
        names += joint + commands_[i]->name;
      }
      throw UsageError("name a command: " + names);
    }
    const CLI::App* chosen = app.get_subcommands().front();
    chosen_ = chosen->get_name();
    parsed.push_back(chosen);
    for (const std::unique_ptr<Command>& command : commands_) {
      if (command->name == chosen_) tables.push_back(&command->options);
    }
  }

  const std::map<const Entry*, std::size_t> given = runHandlers(parsed, entryOf);
  for (const OptionTable* table : tables) table->verify(given);
  return Outcome::Run;
}

std::optional<int> CommandLine::run(int argc, char** argv, std::ostream& out, std::ostream& err) {
  try {
    const std::vector<std::string> words(argv + std::min(argc, 1), argv + argc);
    switch (parse(words)) {
      case Outcome::Run:
        return std::nullopt;
      case Outcome::ShowHelp:
        out << usage();
        return 0;
      case Outcome::ShowVersion:
        out << versionLine() << '\n';
        return 0;
    }
  } catch (const UsageError& error) {
    err << program_ << ": " << error.what() << "\n\n" << usage();
    return kExitUsage;
  }
  return std::nullopt;
}

std::string CommandLine::synopsis() const {
  if (commands_.empty()) {
    std::vector<std::string> words;
    for (const Entry& entry : options_.entries_) words.push_back(synopsisWord(entry));
    return wrapped("Usage: " + program_, words);
  }
  // One line a command: all its options when they fit, else those it requires and
  // "[OPTION]...", as the options are listed under the command's name anyway.
  std::string text;
  for (const std::unique_ptr<Command>& command : commands_) {
    std::string all = (text.empty() ? "Usage: " : "  or:  ") + program_ + " " + command->name;
    std::string required = all;
    bool optionsLeftOut = false;
    for (const Entry& entry : command->options.entries_) {
      const std::string word = synopsisWord(entry);
      all += " " + word;
      if (word.starts_with('[')) {
        optionsLeftOut = true;
      } else {
        required += " " + word;
      }
    }
    text += (all.size() <= kSynopsisWidth ? all : required + (optionsLeftOut ? " [OPTION]..." : "")) + "\n";
  }
  return text;
}

std::string CommandLine::usage() const {
  std::vector<Entry> common = options_.entries_;
  common.push_back(kHelpEntry);
  common.push_back(kVersionEntry);
  std::size_t width = labelWidth(common);
  for (const std::unique_ptr<Command>& command : commands_) {
    width = std::max(width, labelWidth(command->options.entries_));
  }
  width += 2;

  std::string text = synopsis();
  if (!description_.empty()) text += "\n" + description_ + "\n";
  for (const std::unique_ptr<Command>& command : commands_) {
    text +=
        "\n" + command->name + ": " + command->description + "\n" + listing(command->options.entries_, width);
  }
  text += "\n" + listing(common, width);
  if (!footer_.empty()) text += "\n" + footer_ + "\n";
  return text;
}

std::string CommandLine::versionLine() const { return program_ + " " + VORLAMM_VERSION; }

}  // namespace vorlamm
