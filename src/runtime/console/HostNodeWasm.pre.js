// Under node the program sees the environment that node was given, as a
// native program would, and not the runtime's own defaults.
if (typeof process !== 'undefined' && process.versions && process.versions.node) {
  Module['preRun'] = Module['preRun'] || [];
  Module['preRun'].push(function () {
    if (typeof ENV === 'undefined') return; // a program that reads no environment
    ['USER', 'LOGNAME', 'PATH', 'PWD', 'HOME', 'LANG', '_'].forEach(function (name) {
      ENV[name] = undefined;
    });
    Object.assign(ENV, process.env);
  });
}
