#include "ZendMarkers.h"

extern "C" {
#include "zend_compile.h"
#include "zend_vm.h"
}

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "ZendState.h"

namespace vantrel::zend::markers {

namespace {

// One op array of the request's own, by the places of its markers.
struct Entry {
  zend_op* ops;
  zend_string* file;              // the op array's, not held: valid while it lives
  std::vector<uint32_t> stmts;    // ZEND_EXT_STMT
  std::vector<uint32_t> returns;  // ZEND_RETURN, ZEND_RETURN_BY_REF, ZEND_GENERATOR_RETURN
  std::vector<uint32_t> calls;    // ZEND_DO_ICALL, ZEND_DO_FCALL, ZEND_DO_FCALL_BY_NAME
  std::int32_t lineStart = 0;     // the lines the op array spans
  std::int32_t lineEnd = 0;
};

struct Handlers {
  const void* nop = nullptr;
  const void* stmt = nullptr;
};

Handlers handlers;
zend_op_array* (*savedCompileFile)(zend_file_handle*, int) = nullptr;
zend_op_array* (*savedCompileString)(zend_string*, const char*, zend_compile_position) = nullptr;

std::unordered_map<std::string, std::string> evaluatedSources;  // eval'd code by its name
std::size_t evaluatedBytes = 0;
std::vector<zend_op_array*> pending;                        // known, not yet settled
std::unordered_map<const zend_op*, Entry> table;            // by opcodes
std::unordered_map<const zend_string*, std::size_t> files;  // op arrays per file name
bool sharedCode = false;            // code the table does not hold was compiled or has run
bool everyArmed = false;            // the statement markers were last armed all
std::uint64_t armedGeneration = 0;  // the Monitor's hook generation they were armed by
bool armedOnce = false;
// Opcodes that take the monitor's user opcode handler only while it
// watches them: returns (return breakpoints, steps that stop at returns)
// and the calls of the engine's own functions (their call breakpoints).
struct WatchedOpcodes {
  std::vector<zend_uchar> opcodes;
  std::vector<uint32_t> Entry::*places;
  user_opcode_handler_t handler = nullptr;
  bool armed = false;
};
WatchedOpcodes returnOps{{ZEND_RETURN, ZEND_RETURN_BY_REF, ZEND_GENERATOR_RETURN}, &Entry::returns};
WatchedOpcodes callOps{{ZEND_DO_ICALL, ZEND_DO_FCALL, ZEND_DO_FCALL_BY_NAME}, &Entry::calls};

bool isIn(const WatchedOpcodes& w, zend_uchar opcode) {
  return std::find(w.opcodes.begin(), w.opcodes.end(), opcode) != w.opcodes.end();
}

// Gives the watched opcodes the monitor's handler, or back their own; the
// op arrays compiled from now on get them so too.
void arm(WatchedOpcodes& w, bool on) {
  if (on == w.armed || !w.handler) return;
  if (on) {
    for (zend_uchar op : w.opcodes) {
      if (zend_get_user_opcode_handler(op)) return;  // another extension's: these are not watched
    }
  }
  for (zend_uchar op : w.opcodes) zend_set_user_opcode_handler(op, on ? w.handler : nullptr);
  w.armed = on;
  for (auto& [ops, e] : table) {
    for (uint32_t i : e.*w.places) zend_vm_set_opcode_handler(e.ops + i);
  }
}

const void* handlerOf(zend_uchar opcode) {
  zend_op op{};
  op.opcode = opcode;
  op.op1_type = op.op2_type = op.result_type = IS_UNUSED;
  zend_vm_set_opcode_handler(&op);
  return op.handler;
}

// The one file all the table's code comes from, when there is one and no
// code went elsewhere; empty otherwise.
std::string_view soleFile() {
  if (sharedCode || files.size() != 1) return {};
  return view(files.begin()->first);
}

void armStatements(Entry& e, bool every, const std::vector<std::int32_t>& lines) {
  for (uint32_t i : e.stmts) {
    zend_op* op = e.ops + i;
    const bool on =
        every || std::binary_search(lines.begin(), lines.end(), static_cast<std::int32_t>(op->lineno));
    op->handler = on ? handlers.stmt : handlers.nop;
  }
}

// The lines of each file the monitor watches, sorted, as asked for once.
using LinesCache = std::unordered_map<const zend_string*, std::vector<std::int32_t>>;

// The lines of `file` the monitor watches, sorted.
const std::vector<std::int32_t>& linesOf(const zend_string* file, LinesCache& cache) {
  auto [it, added] = cache.try_emplace(file);
  if (added) {
    it->second = monitor.hookLines(view(file));
    std::sort(it->second.begin(), it->second.end());
  }
  return it->second;
}

// Arms an entry at every statement or at its file's breakpoint lines.
void arm(Entry& e, bool every, LinesCache& cache) {
  static const std::vector<std::int32_t> none;
  armStatements(e, every, every ? none : linesOf(e.file, cache));
}

void armAll(bool every) {
  LinesCache cache;
  for (auto& [ops, e] : table) arm(e, every, cache);
  everyArmed = every;
}

// Takes the op arrays of a compilation that has returned into the table,
// armed by the answers in force.
void settle() {
  if (pending.empty()) return;
  const std::size_t fileCount = files.size();
  std::vector<Entry*> added;
  for (zend_op_array* a : pending) {
    Entry e{a->opcodes,
            a->filename,
            {},
            {},
            {},
            static_cast<std::int32_t>(a->line_start),
            static_cast<std::int32_t>(a->line_end)};
    for (uint32_t i = 0; i < a->last; ++i) {
      const zend_uchar code = a->opcodes[i].opcode;
      if (code == ZEND_EXT_STMT) e.stmts.push_back(i);
      if (isIn(returnOps, code)) e.returns.push_back(i);
      if (isIn(callOps, code)) e.calls.push_back(i);
    }
    if (e.stmts.empty() && e.returns.empty() && e.calls.empty()) continue;
    auto [it, fresh] = table.try_emplace(e.ops, std::move(e));
    if (!fresh) continue;
    ++files[it->second.file];
    added.push_back(&it->second);
  }
  pending.clear();
  if (added.empty()) return;
  // The front end hears of each file compiled (it may move breakpoints to
  // lines with code, which changes the plan below).
  std::vector<zend_string*> compiledFiles;
  for (Entry* e : added) {
    if (std::find(compiledFiles.begin(), compiledFiles.end(), e->file) == compiledFiles.end()) {
      compiledFiles.push_back(e->file);
    }
  }
  for (zend_string* f : compiledFiles) monitor.fileCompiled(view(f));
  // A new file may change the plan (whether all the code is the current
  // file's); when it does not, only the new op arrays are armed, so that
  // loading many files costs each one once.
  const bool planHolds = armedOnce && monitor.hookGeneration() == armedGeneration &&
                         (files.size() == fileCount || monitor.everyStatement(soleFile()) == everyArmed);
  if (!planHolds) {
    armedOnce = false;
    sync();
    return;
  }
  LinesCache cache;
  for (Entry* e : added) arm(*e, everyArmed, cache);
}

// The compile hooks: the compilation's op arrays are settled when it has
// returned. A compilation that bails out (a fatal error, or one inside the
// monitor's own evaluation) leaves its op arrays as compiled, markers on,
// and the bailout goes on.
template <typename Compile>
zend_op_array* compileAndSettle(Compile compile) {
  volatile bool bailed = false;
  zend_op_array* volatile out = nullptr;
  zend_try { out = compile(); }
  zend_catch { bailed = true; }
  zend_end_try();
  if (bailed) {
    pending.clear();
    zend_bailout();
  }
  settle();
  return out;
}

zend_op_array* compileFile(zend_file_handle* handle, int type) {
  return compileAndSettle([&] { return savedCompileFile(handle, type); });
}

zend_op_array* compileString(zend_string* source, const char* name, zend_compile_position position) {
  zend_op_array* out = compileAndSettle([&] { return savedCompileString(source, name, position); });
  // The script's own eval, for a front end that shows its code.
  if (out && out->filename && !state.evaluating && monitor.connected() &&
      evaluatedBytes + ZSTR_LEN(source) <= kEvaluatedSourceLimit) {
    auto [it, fresh] = evaluatedSources.try_emplace(std::string(view(out->filename)));
    if (fresh) {
      it->second.assign(ZSTR_VAL(source), ZSTR_LEN(source));
      evaluatedBytes += ZSTR_LEN(source);
    }
  }
  return out;
}

}  // namespace

void startup(user_opcode_handler_t onReturn, user_opcode_handler_t onInternalCall) {
  returnOps.handler = onReturn;
  callOps.handler = onInternalCall;
  handlers.nop = handlerOf(ZEND_NOP);
  handlers.stmt = handlerOf(ZEND_EXT_STMT);
  savedCompileFile = zend_compile_file;
  zend_compile_file = &compileFile;
  savedCompileString = zend_compile_string;
  zend_compile_string = &compileString;
}

void compiled(zend_op_array* opArray) {
  if (!state.enabled) return;
  // The opcode cache (or preloading) compiles for memory it shares: never ours to write.
  if ((CG(compiler_options) & ZEND_COMPILE_IGNORE_OTHER_FILES) || (opArray->fn_flags & ZEND_ACC_IMMUTABLE)) {
    sharedCode = true;
    return;
  }
  pending.push_back(opArray);
}

void destroyed(zend_op_array* opArray) {
  if (!state.enabled) return;
  // The op array's opcodes and name are freed by now: only their addresses count.
  auto it = table.find(opArray->opcodes);
  if (it == table.end()) {
    pending.erase(std::remove(pending.begin(), pending.end(), opArray), pending.end());
    return;
  }
  auto f = files.find(it->second.file);
  if (f != files.end() && --f->second == 0) files.erase(f);
  table.erase(it);
}

void reached(const zend_op_array* opArray) {
  if (sharedCode || !state.enabled || table.count(opArray->opcodes)) return;
  sharedCode = true;
  armedOnce = false;  // the next sync() plans anew
}

void sync() {
  if (!state.enabled) return;
  if (armedOnce && monitor.hookGeneration() == armedGeneration) return;
  arm(returnOps, monitor.connected() && monitor.functionWatch().returns);
  arm(callOps, monitor.connected() && monitor.functionWatch().calls);
  armedOnce = true;
  armedGeneration = monitor.hookGeneration();
  const bool every = monitor.everyStatement(soleFile());
  if (every && everyArmed) return;
  armAll(every);
}

void codeRanges(const std::string& realPath, std::vector<CodeRange>& out) {
  for (const auto& [ops, e] : table) {
    if (monitor.realPathOf(std::string(view(e.file))) != realPath) continue;
    CodeRange r;
    r.start = e.lineStart;
    r.end = e.lineEnd;
    for (uint32_t i : e.stmts) r.lines.push_back(static_cast<std::int32_t>(e.ops[i].lineno));
    std::sort(r.lines.begin(), r.lines.end());
    r.lines.erase(std::unique(r.lines.begin(), r.lines.end()), r.lines.end());
    out.push_back(std::move(r));
  }
}

bool evaluatedSource(std::string_view name, std::string& out) {
  auto it = evaluatedSources.find(std::string(name));
  if (it == evaluatedSources.end()) return false;
  out = it->second;
  return true;
}

void clear() {
  evaluatedSources.clear();
  evaluatedBytes = 0;
  arm(returnOps, false);
  arm(callOps, false);
  pending.clear();
  table.clear();
  files.clear();
  sharedCode = false;
  everyArmed = false;
  armedOnce = false;
}

}  // namespace vantrel::zend::markers
