// batch: one action list applied to every image directly inside a folder, each file in a fresh
// headless session, the result saved under the input's name in the output folder. Files run in
// parallel; inputs that map to one output name run one after another in list order, so the
// first of them that succeeds is the one written. Lines are printed in list order as files end.

#include "handlers.hpp"

#include "batch_actions.hpp"

#include "automation/headless_execute.hpp"
#include "automation/headless_save.hpp"
#include "automation/headless_session.hpp"
#include "base/ascii.hpp"
#include "base/parallel.hpp"
#include "engine/action_report.hpp"
#include "engine/batch_output_names.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <mutex>
#include <ostream>

namespace cli {
namespace {

namespace fs = std::filesystem;

// process passes over steps with these ids. The result is saved once after the last step, so a
// recorded save in the list does not run as well.
constexpr std::array<std::string_view, 7> kLeftOutSteps{
    "file.save",    "file.saveAs",       "file.saveACopy",  "view.zoomIn",
    "view.zoomOut", "view.actualPixels", "view.fitOnScreen"};

// The native bundle, other editors' documents and the flat formats the codecs know, without
// AVIF and HEIF.
constexpr std::array<std::string_view, 45> kInputExtensions{
    "velmar",   "psd",   "psb", "pdn",  "ora",  "kra",  "krz", "af",   "afphoto",
    "afdesign", "afpub", "png", "apng", "jpg",  "jpeg", "jpe", "jfif", "tif",
    "tiff",     "webp",  "gif", "bmp",  "dib",  "tga",  "icb", "vda",  "vst",
    "ico",      "pnm",   "pbm", "pgm",  "ppm",  "pam",  "pfm", "pcx",  "xpm",
    "dds",      "qoi",   "exr", "hdr",  "fits", "fit",  "fts", "dpx",  "cin"};

// The extension after the name's last '.', unless that '.' starts the name.
std::optional<std::string> extension_of(std::string_view name) {
  const auto dot = name.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0)
    return std::nullopt;
  return std::string(name.substr(dot + 1));
}

// Cuts at the same '.' as extension_of, so the two halves fit together: "photo.final.psd" gives
// "photo.final" and "psd", while ".psd" stays whole and has no extension.
std::string stem_of(std::string_view name) {
  const auto dot = name.find_last_of('.');
  return std::string(dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot));
}

// The table is in lower case, so the extension is lowered first and "PSD" is found as "psd".
bool takes_extension(const std::string &extension) {
  const std::string lower = base::ascii_lowered(extension);
  return std::find(kInputExtensions.begin(), kInputExtensions.end(), lower) !=
         kInputExtensions.end();
}

// One file's ending: the lines it prints, in order, and whether it succeeded.
struct FileOutcome {
  bool ok = false;
  std::string out;
  // The FAIL line of a failed file, or the warnings of one that succeeded.
  std::string err;
};

// Holds references to locals of cmd_batch, so it must not outlive that call. The parallel workers
// share one instance and only read it.
struct BatchRun {
  const BatchActions &actions;
  // Null for a plain step list, else one copy of the set made for the whole run.
  std::shared_ptr<const std::vector<engine::Action>> set;
  const io::SaveOptions &options;
  std::optional<std::string> format; // the output extension, when --format gave one
  std::string out_dir;
};

// Without --format the input's own extension is kept as written: cat.PSD becomes cat.PSD in the
// output folder, and with --format png it becomes cat.png. Ill-formed bytes in a name turn into
// U+FFFD, so two different inputs can end at one output; output_groups deals with that.
std::string output_path(const BatchRun &run, const std::string &input) {
  const std::string name = lossy_utf8(fs::path(input).filename().string());
  const std::string extension = run.format.value_or(extension_of(name).value_or("png"));
  return (fs::path(run.out_dir) / fmt::format("{}.{}", stem_of(name), extension)).string();
}

std::vector<std::string> warnings_of(const nlohmann::json &result) {
  std::vector<std::string> out;
  if (result.is_object())
    if (const auto it = result.find("warnings"); it != result.end() && it->is_array())
      for (const auto &warning : *it) {
        // One entry that is not a string discards the whole list, including the strings already
        // gathered.
        if (!warning.is_string())
          return {};
        out.push_back(warning.get<std::string>());
      }
  return out;
}

// Opens, runs the steps and saves; the save's warnings, or the failure text.
std::expected<std::vector<std::string>, std::string>
process(const BatchRun &run, const std::string &input, const std::string &output) {
  auto session = automation::new_headless_session();
  // Set before the first step, because an "actions.play" step names an action of this set.
  session.engine.actions = run.set;
  if (auto opened = automation::headless_open(session, input); !opened)
    return std::unexpected(opened.error().display());
  for (const auto &step : run.actions.steps) {
    if (std::find(kLeftOutSteps.begin(), kLeftOutSteps.end(), step.id) != kLeftOutSteps.end())
      continue;
    auto result = automation::headless_execute(session, step.id, step.params.json(), true);
    if (!result)
      return std::unexpected(fmt::format("`{}`: {}", step.id, result.error().display()));
    // A step can return a result and still report a failed action inside it. That counts as a
    // failure too, so the file is not saved.
    if (auto failed = engine::action_error_report(step.id, *result))
      return std::unexpected(fmt::format("`{}`: {}", step.id, *failed));
  }
  // Without --format the extension is read back from the path output_path built, so the file's
  // name and its format agree.
  const std::string extension = run.format.value_or(extension_of(output).value_or("png"));
  auto saved = automation::headless_save(session, std::nullopt, output, extension, run.options);
  if (!saved)
    return std::unexpected(saved.error().display());
  return warnings_of(*saved);
}

FileOutcome run_file(const BatchRun &run, const std::string &input, const std::string &output,
                     engine::BatchOutputNames &written) {
  FileOutcome outcome;
  // A starting value only; one of the two branches below replaces it.
  std::expected<std::vector<std::string>, std::string> done = std::unexpected(std::string());
  // Asked before the input is opened, so a name already taken costs no work and the earlier result
  // is not overwritten.
  if (auto taken = written.check(output))
    done = std::unexpected(std::move(*taken));
  else
    done = process(run, input, output);
  if (!done) {
    outcome.err = fmt::format("FAIL  {}: {}\n", input, done.error());
    return outcome;
  }
  outcome.ok = true;
  // Recorded only after a successful save, since a failed input must leave the name to the next
  // one in its group.
  written.record(output, input);
  outcome.out = fmt::format("ok    {} -> {}\n", input, output);
  for (const auto &warning : *done)
    outcome.err += fmt::format("warning: {}\n", warning);
  return outcome;
}

// Prints the outcomes in list order as soon as every earlier one is in.
class OrderedPrinter {
public:
  OrderedPrinter(std::size_t count, std::ostream &out, std::ostream &err)
      : outcomes_(count), out_(out), err_(err) {}

  // Called from several workers, with each index delivered once. The lock covers the slots, the
  // counters and both streams. If outcomes arrive as 2, 0, 1, the first call prints nothing, the
  // second prints 0 and the third prints 1 and then 2.
  void deliver(std::size_t index, FileOutcome outcome) {
    const std::lock_guard lock(mutex_);
    outcomes_[index] = std::move(outcome);
    while (next_ < outcomes_.size() && outcomes_[next_]) {
      const FileOutcome &ready = *outcomes_[next_++];
      (ready.ok ? succeeded_ : failed_) += 1;
      // Each stream is flushed before the other is written, which keeps the lines in order when
      // both go to the same terminal.
      out_ << ready.out << std::flush;
      err_ << ready.err << std::flush;
    }
  }
  // Reads the counter without the lock, so call this only once the parallel work has ended; the
  // same holds for failed().
  std::uint32_t succeeded() const { return succeeded_; }
  std::uint32_t failed() const { return failed_; }

private:
  std::mutex mutex_;
  // One slot per input in list order; an empty slot is a file that has not ended yet.
  std::vector<std::optional<FileOutcome>> outcomes_;
  // The first index not yet printed; everything before it has been written out and counted.
  std::size_t next_ = 0;
  std::uint32_t succeeded_ = 0, failed_ = 0;
  std::ostream &out_;
  std::ostream &err_;
};

// The inputs grouped by output name (in lower case), groups in order of their first input.
std::vector<std::vector<std::size_t>> output_groups(const std::vector<std::string> &outputs) {
  std::vector<std::vector<std::size_t>> groups;
  std::map<std::string, std::size_t> group_of;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    // groups.size() is the index a new group is about to get; a key already present keeps its old
    // one. Lower case puts names that differ only in ASCII case together, as some file systems
    // store them as one file. Outputs a.png, b.png, A.PNG give the groups {0, 2} and {1}.
    const auto [it, fresh] = group_of.try_emplace(base::ascii_lowered(outputs[i]), groups.size());
    if (fresh)
      groups.emplace_back();
    groups[it->second].push_back(i);
  }
  return groups;
}

// None means the run may go on; a value is the refusal to return.
std::optional<HandlerResult> refuse_same_folder(const ParsedArgs &args, const std::string &in,
                                                const std::string &out) {
  if (has_flag(args.flags, "--in-place"))
    return std::nullopt;
  std::error_code in_error, out_error;
  const fs::path in_canonical = fs::canonical(in, in_error);
  const fs::path out_canonical = fs::canonical(out, out_error);
  // canonical resolves links and "..", so another spelling of the input folder is recognised. An
  // error, as for an output folder that does not exist yet, does not refuse the run here.
  if (in_error || out_error || in_canonical != out_canonical)
    return std::nullopt;
  return std::unexpected(
      fmt::format("--out {} is the --in folder, so the results would replace the originals: "
                  "choose another --out folder, or pass --in-place to overwrite them",
                  out));
}

} // namespace

// Looks at the folder's own entries only and does not descend into subfolders. A folder without
// matching files gives an empty list, not an error.
std::expected<std::vector<std::string>, std::string> batch_inputs(const std::string &folder) {
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error)
    return std::unexpected(fmt::format("{}: {}", folder, error.message()));
  std::vector<std::string> names;
  for (const fs::directory_entry &entry : entries) {
    // A separate error per entry, so one whose status cannot be read is passed over without ending
    // the listing.
    std::error_code status_error;
    if (!entry.is_regular_file(status_error) || status_error)
      continue;
    const std::string name = entry.path().filename().string();
    if (const auto extension = extension_of(name); extension && takes_extension(*extension))
      names.push_back(name);
  }
  // Directory order is unspecified. Sorting fixes both the order of the printed lines and which
  // input comes first when several share an output name.
  std::sort(names.begin(), names.end());
  std::vector<std::string> paths;
  paths.reserve(names.size());
  for (const auto &name : names)
    paths.push_back((fs::path(folder) / name).string());
  return paths;
}

// Checks the flags, the action file and the save options before it creates anything, then plans
// every output name and only after that starts the parallel work.
HandlerResult cmd_batch(const ParsedArgs &args, std::ostream &out, std::ostream &err) {
  const auto actions_path = last_flag_value(args.flags, "--actions");
  if (!actions_path)
    return std::unexpected(std::string("batch needs --actions <file>"));
  const auto in = last_flag_value(args.flags, "--in");
  if (!in)
    return std::unexpected(std::string("batch needs --in <dir>"));
  const auto out_dir = last_flag_value(args.flags, "--out");
  if (!out_dir)
    return std::unexpected(std::string("batch needs --out <dir>"));
  auto actions = load_batch_actions(*actions_path, last_flag_value(args.flags, "--action"));
  if (!actions)
    return std::unexpected(std::move(actions.error()));
  print_warnings(err, actions->warnings);
  auto options = save_options_from_flags(args.flags);
  if (!options)
    return std::unexpected(std::move(options.error()));
  if (auto refused = refuse_same_folder(args, *in, *out_dir))
    return *refused;
  // Comes after the checks above, so a run they refuse leaves no new folder behind. A folder that
  // already exists is not an error.
  std::error_code made;
  fs::create_directories(*out_dir, made);
  if (made)
    return std::unexpected(made.message());
  auto inputs = batch_inputs(*in);
  if (!inputs)
    return std::unexpected(std::move(inputs.error()));

  // Accepts ".png" as well as "png". output_path adds the '.' itself, so keeping this one would
  // give "cat..png".
  std::optional<std::string> format = last_flag_value(args.flags, "--format");
  if (format && format->starts_with('.'))
    format->erase(0, 1);
  const BatchRun run{*actions,
                     actions->set.empty()
                         ? nullptr
                         : std::make_shared<const std::vector<engine::Action>>(actions->set),
                     *options, format, *out_dir};
  std::vector<std::string> outputs;
  for (const auto &input : *inputs)
    outputs.push_back(output_path(run, input));

  // The group is the unit of parallel work: different output names may run at once, while the
  // inputs of one group follow each other in one worker.
  const auto groups = output_groups(outputs);
  OrderedPrinter printer(inputs->size(), out, err);
  (void)base::parallel_bands(
      0, static_cast<std::int64_t>(groups.size()), 1, [&](std::int64_t first, std::int64_t last) {
        for (std::int64_t g = first; g < last; ++g) {
          // Fresh for each group and used by one worker, so it needs no lock; no other group holds
          // the same output name.
          engine::BatchOutputNames written;
          for (const std::size_t i : groups[static_cast<std::size_t>(g)])
            printer.deliver(i, run_file(run, (*inputs)[i], outputs[i], written));
        }
      });
  // The summary is printed even when files failed; the error returned after it makes the exit code
  // 1. An empty input folder prints "0 succeeded, 0 failed" and counts as success.
  out << fmt::format("{} succeeded, {} failed\n", printer.succeeded(), printer.failed());
  if (printer.failed() > 0)
    return std::unexpected(fmt::format("{} file(s) failed", printer.failed()));
  return {};
}

} // namespace cli
