// The node side of TestSupportWasm.cpp: a program of this build started with
// node, as the build's emulator would start it.
mergeInto(LibraryManager.library, {
  // Runs node on `program` and keeps what it wrote for velta_test_taken_*;
  // returns its exit status, 128 + the signal's number when a signal ended it.
  velta_test_spawn: function(program, input, inputSize, workDir, env, args, argCount) {
    var environment = Object.assign({}, process.env);
    var entries = UTF8ToString(env);
    if (entries.length > 0) {
      entries.split('\n').forEach(function(entry) {
        var at = entry.indexOf('=');
        environment[entry.slice(0, at)] = entry.slice(at + 1);
      });
    }
    var directory = UTF8ToString(workDir);
    // The arguments joined by line feeds; their count tells one empty one from none.
    var programArgs = argCount > 0 ? UTF8ToString(args).split('\n') : [];
    var run = require('child_process').spawnSync(process.execPath, [UTF8ToString(program)].concat(programArgs), {
      input: Buffer.from(HEAPU8.slice(input, input + inputSize)),
      cwd: directory.length > 0 ? directory : undefined,
      env: environment,
      maxBuffer: 1 << 30,
    });
    Module['veltaTestTaken'] = [run.stdout || Buffer.alloc(0), run.stderr || Buffer.alloc(0)];
    if (run.error) return 127;
    if (run.status !== null) return run.status;
    return 128 + (require('os').constants.signals[run.signal] || 0);
  },

  // What the last run wrote to standard output (0) or standard error (1).
  velta_test_taken_size: function(stream) {
    return Module['veltaTestTaken'][stream].length;
  },

  velta_test_taken_copy: function(stream, to) {
    HEAPU8.set(Module['veltaTestTaken'][stream], to);
  },
});
