#pragma once
// The editor's process entry: the start-up sequence from the log filter to the window's run and
// what follows it. Its result is the exit code: 0 for a normal end (also after help, version, a
// hand-off to a running editor and a started CPU compatibility relaunch), 1 when the window's
// run failed, 2 for bad command-line or environment values and for a control set-up that failed.

namespace app {

int main(int argc, char **argv);

} // namespace app
