#!/usr/bin/env python3
"""End-to-end runs of the built editor in a virtual display (Xvfb when present, else SDL's
offscreen driver): start with a PNG and screenshot it, hand a file from a second start to the
first, relaunch on the CPU after a failed GPU start, start with a corrupt preferences.json and
with a settings folder that cannot be written, rewrite an unreadable setting of
preferences.json, reopen a previous run's autosave, drive the control server and the window
through it, copy and paste with another program through the system clipboard, pick a colour
from the screen, and the exit codes of the command line.
Usage: window_e2e.py SORVANTA OUTPUT_DIR SCENARIO"""

import base64
import ctypes
import json
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import zipfile
import zlib

PROGRAM, OUTPUT, SCENARIO = sys.argv[1], sys.argv[2], sys.argv[3]
XVFB = shutil.which("xvfb-run")


def png_bytes(width, height, rgb):
    rows = b"".join(b"\x00" + bytes(rgb) * width for _ in range(height))
    chunk = lambda kind, data: (struct.pack(">I", len(data)) + kind + data +
                                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) +
            chunk(b"IEND", b""))


def read_png_rgba(path):
    """The pixels of an 8-bit RGBA PNG without interlace, as (width, height, bytes)."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        size, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + size]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour == 6, "expected 8-bit RGBA"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + size
    raw, stride, out, previous = zlib.decompress(idat), width * 4, bytearray(), bytearray(width * 4)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - 4] if i >= 4 else 0
            up, corner = previous[i], previous[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                pred = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + pred) & 255
        out += line
        previous = line
    return width, height, bytes(out)


def count_colour(path, rgb):
    width, height, pixels = read_png_rgba(path)
    target = bytes(rgb) + b"\xff"
    return sum(1 for i in range(0, len(pixels), 4) if pixels[i:i + 4] == target)


def command(args):
    if XVFB:
        return [XVFB, "-a", "-s", "-screen 0 1280x720x24", PROGRAM] + args
    return [PROGRAM] + args


def environment(work, **extra):
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("LUMIVANDRE_", "SORVANTA_TEST_", "XDG_"))}
    env.update({"HOME": work, "XDG_CONFIG_HOME": os.path.join(work, "config"),
                "XDG_DATA_HOME": os.path.join(work, "data"), "RUST_LOG": "info"})
    if not XVFB:
        env["SDL_VIDEODRIVER"] = "offscreen"
    # Without a session bus, D-Bus forks a launcher from a process that already runs threads;
    # under the sanitizer that child can block on an allocator lock held at the fork and hang
    # the start. A bus address that refuses at once keeps the start from forking at all.
    env.setdefault("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + os.path.join(work, "no-session-bus"))
    suppressions = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lsan.supp")
    # The report of suppressions used would land in the standard error that tests compare.
    env["LSAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("LSAN_OPTIONS"),
                                                 "suppressions=" + suppressions,
                                                 "print_suppressions=0"]))
    env.update(extra)
    return env


def run(args, env, timeout=60, offscreen=False):
    """Runs the editor to its end; `offscreen` runs it without a virtual display, for a start
    whose work outlives its own process (the display of `xvfb-run` ends with the process)."""
    if offscreen:
        env = dict(env, SDL_VIDEODRIVER="offscreen")
    args = [PROGRAM] + args if offscreen else command(args)
    done = subprocess.run(args, env=env, capture_output=True, text=True, timeout=timeout)
    return done.returncode, done.stdout, done.stderr


def wait_for(path, seconds=60):
    end = time.time() + seconds
    while time.time() < end:
        if os.path.exists(path) and os.path.getsize(path) > 0:
            time.sleep(0.3)
            return True
        time.sleep(0.1)
    return False


def check(condition, message):
    if not condition:
        print("FAILED:", message)
        sys.exit(1)


def scenario_screenshot(work):
    image = os.path.join(work, "red.png")
    open(image, "wb").write(png_bytes(40, 30, (255, 0, 0)))
    shot = os.path.join(OUTPUT, "editor-screenshot.png")
    if os.path.exists(shot):
        os.remove(shot)
    env = environment(work, LUMIVANDRE_CONFIG_DIR=os.path.join(work, "settings"),
                      SORVANTA_TEST_SCREENSHOT=shot, SORVANTA_TEST_DOCUMENTS="1")
    code, _, err = run([image], env)
    check(code == 0, f"exit code {code}: {err}")
    check(os.path.exists(shot), "no screenshot")
    check(count_colour(shot, (255, 0, 0)) >= 40 * 30, "the opened image is not on screen")
    check(not os.path.exists(os.path.join(work, "settings", "gpu-starting.json")),
          "the GPU start-up marker was left behind")
    log = open(os.path.join(work, "settings", "logs", "lumivandre.log")).read()
    check("GPU startup: Plan { backend: Auto" in log, "no GPU plan in the log")
    print("screenshot:", shot)


def scenario_handoff(work):
    first_image, second_image = os.path.join(work, "red.png"), os.path.join(work, "green.png")
    open(first_image, "wb").write(png_bytes(20, 20, (255, 0, 0)))
    open(second_image, "wb").write(png_bytes(20, 20, (0, 255, 0)))
    shot = os.path.join(work, "handoff.png")
    primary = subprocess.Popen(command([first_image]), env=environment(
        work, SORVANTA_TEST_SCREENSHOT=shot, SORVANTA_TEST_DOCUMENTS="2"),
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    record = os.path.join(work, "config", "Lumivandre", "instance.json")
    check(wait_for(record), "the first start never became the primary")
    code, _, err = run([second_image], environment(work))
    check(code == 0, f"second start exit code {code}: {err}")
    check("handed 1 file(s) to the running Sorvanta" in err, "no hand-off message: " + err)
    _, first_err = primary.communicate(timeout=60)
    check(primary.returncode == 0, f"primary exit code {primary.returncode}: {first_err}")
    check(os.path.exists(shot), "the primary took no screenshot after the hand-off")
    check(count_colour(shot, (0, 255, 0)) >= 20 * 20, "the handed-over file is not shown")
    stat = os.stat(record)
    check(stat.st_mode & 0o077 == 0, "instance.json is readable by others")


def scenario_gpu_relaunch(work):
    settings = os.path.join(work, "settings")
    shot = os.path.join(work, "relaunched.png")
    env = environment(work, LUMIVANDRE_CONFIG_DIR=settings, SORVANTA_TEST_SCREENSHOT=shot,
                      SORVANTA_TEST_GPU_FAILURE="simulated driver failure")
    code, _, err = run(["--new-instance"], env, offscreen=True)
    check(code == 0, f"failed start should relaunch and exit 0, got {code}: {err}")
    check(wait_for(shot), "the CPU compatibility relaunch drew nothing")
    time.sleep(1.0)
    logs = "".join(open(os.path.join(settings, "logs", name)).read()
                   for name in os.listdir(os.path.join(settings, "logs")) if name.endswith(".log"))
    check("--safe-gpu: CPU renderer for this launch" in logs, "the relaunch did not plan the CPU")
    check(not os.path.exists(os.path.join(settings, "gpu-starting.json")), "marker left behind")
    env["SORVANTA_TEST_SCREENSHOT"] = os.path.join(work, "safe.png")
    code, _, err = run(["--safe-gpu"], env)
    check(code == 0, f"a CPU plan never relaunches: {code} {err}")


def scenario_corrupt_settings(work):
    settings = os.path.join(work, "settings")
    os.makedirs(settings)
    broken = '{"interface":{"systemTitleBar":true},"general":5'
    open(os.path.join(settings, "preferences.json"), "w").write(broken)
    env = environment(work, LUMIVANDRE_CONFIG_DIR=settings,
                      SORVANTA_TEST_SCREENSHOT=os.path.join(work, "a.png"))
    code, _, err = run([], env)
    check(code == 0, f"corrupt preferences: exit {code}: {err}")
    check(open(os.path.join(settings, "preferences.json")).read() == broken,
          "the user's broken preferences.json was changed")
    blocker = os.path.join(work, "blocker")
    open(blocker, "w").write("a file where a folder should be")
    env = environment(work, LUMIVANDRE_CONFIG_DIR=os.path.join(blocker, "settings"),
                      SORVANTA_TEST_SCREENSHOT=os.path.join(work, "b.png"))
    code, _, err = run([], env)
    check(code == 0, f"unwritable settings folder: exit {code}: {err}")
    check("no log file: " in err, "no warning about the missing log file: " + err)
    check(os.path.exists(os.path.join(work, "b.png")), "the window did not open")


def scenario_preferences_write(work):
    settings = os.path.join(work, "settings")
    os.makedirs(settings)
    path = os.path.join(settings, "preferences.json")
    open(path, "w").write('{"performance": {"gpuBackend": "gl"}, "interface": {"uiScale": 5}}')
    env = environment(work, LUMIVANDRE_CONFIG_DIR=settings,
                      SORVANTA_TEST_SCREENSHOT=os.path.join(work, "a.png"))
    code, _, err = run(["--new-instance"], env)
    check(code == 0, f"exit {code}: {err}")
    written = json.load(open(path))
    check(written["interface"]["uiScale"] == "auto", "the unreadable setting was not repaired")
    check(written["performance"]["gpuBackend"] == "gl", "the user's GPU back end was lost")
    check("preferences reset to their defaults: interface.uiScale" in err, "no log line: " + err)
    leftovers = [n for n in os.listdir(settings) if n.endswith(".vmsave.tmp")]
    check(not leftovers, f"temporary files left behind: {leftovers}")


def scenario_recovery(work):
    """A previous run's autosave in the recovery folder is reopened at the next start."""
    cli = os.environ.get("SORVANTA_CLI")
    check(cli, "SORVANTA_CLI names the command-line program")
    image, bundle = os.path.join(work, "blue.png"), os.path.join(work, "blue.velmar")
    open(image, "wb").write(png_bytes(30, 20, (0, 0, 255)))
    done = subprocess.run([cli, "convert", image, bundle], capture_output=True, text=True)
    check(done.returncode == 0, "convert: " + done.stderr)
    recovery = os.path.join(work, "settings", "Recovery")
    with zipfile.ZipFile(bundle) as archive:
        archive.extractall(os.path.join(recovery, "doc-e2e.velmar"))
    json.dump({"key": "doc-e2e", "document_name": "lost.png", "original_path": image,
               "saved_at": int(time.time()), "revision": 2},
              open(os.path.join(recovery, "doc-e2e.json"), "w"))
    shot = os.path.join(work, "recovered.png")
    env = environment(work, LUMIVANDRE_CONFIG_DIR=os.path.join(work, "settings"),
                      SORVANTA_TEST_SCREENSHOT=shot, SORVANTA_TEST_DOCUMENTS="1")
    code, _, err = run([], env)
    check(code == 0, f"exit {code}: {err}")
    check(os.path.exists(shot), "no screenshot")
    check(count_colour(shot, (0, 0, 255)) >= 30 * 20, "the recovered document is not shown")
    check(os.path.isdir(os.path.join(recovery, "doc-e2e.velmar")),
          "the autosave of a document still modified was removed")


def descendants(pid):
    found = []
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            children = open(f"/proc/{pid}/task/{task}/children").read().split()
        except OSError:
            continue
        for child in children:
            found += [int(child)] + descendants(int(child))
    return found


def start_controlled(work, args=(), **extra):
    """Starts the editor with a control server; the process, its port and its token."""
    env = environment(work, LUMIVANDRE_CONFIG_DIR=os.path.join(work, "settings"), **extra)
    process = subprocess.Popen(command(["--control", "0"] + list(args)), env=env,
                               stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
    token, port = None, None
    for line in process.stderr:
        if line.startswith("lumivandre: control token: "):
            token = line.split(": ")[2].strip()
        if line.startswith("lumivandre: control server listening on 127.0.0.1:"):
            port = int(line.rsplit(":", 1)[1])
            break
    check(token and port, "no control token or port on standard error")
    return process, port, token


class ControlClient:
    def __init__(self, port, token):
        self.connection = socket.create_connection(("127.0.0.1", port), timeout=30)
        self.reader = self.connection.makefile("r")
        check(self.call("auth", {"token": token})["ok"] is True, "authentication failed")

    def call(self, method, params=None, id=1):
        request = {"id": id, "method": method}
        if params is not None:
            request["params"] = params
        self.connection.sendall(json.dumps(request).encode() + b"\n")
        line = self.reader.readline()
        reply = json.loads(line)
        check(reply.get("id") == id, f"reply without the request's id: {line}")
        return reply

    def close(self):
        self.reader.close()
        self.connection.close()


def check_mcp_bridge(port, token):
    """sorvanta-cli's MCP bridge runs a command in the editor and reads its document."""
    bridge = subprocess.Popen([os.environ["SORVANTA_CLI"], "mcp", "--bridge", f"127.0.0.1:{port}",
                               "--control-token", token], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, text=True)

    def rpc(number, method, params):
        bridge.stdin.write(json.dumps({"jsonrpc": "2.0", "id": number, "method": method,
                                       "params": params}) + "\n")
        bridge.stdin.flush()
        return json.loads(bridge.stdout.readline())

    rpc(1, "initialize", {"protocolVersion": "2025-06-18", "capabilities": {},
                          "clientInfo": {"name": "e2e", "version": "1"}})
    bridge.stdin.write('{"jsonrpc":"2.0","method":"notifications/initialized"}\n')
    answer = rpc(2, "tools/call", {"name": "command_run", "arguments": {
        "id": "file.new", "params": {"width": 3, "height": 2}}})
    check(answer["result"]["isError"] is False, f"command_run over the bridge: {answer}")
    answer = rpc(3, "tools/call", {"name": "command_run", "arguments": {"id": "document.inspect"}})
    described = json.loads(answer["result"]["content"][0]["text"])
    check((described["width"], described["height"]) == (3, 2), f"bridge inspect: {described}")
    bridge.stdin.close()
    bridge.wait(timeout=30)


def scenario_control(work):
    # A command run through the control server shows in the window's next frame.
    shot = os.path.join(work, "controlled.png")
    process, port, token = start_controlled(work, SORVANTA_TEST_SCREENSHOT=shot,
                                            SORVANTA_TEST_DOCUMENTS="1")
    client = ControlClient(port, token)
    reply = client.call("no.such.method", id="x")
    check(reply == {"error": "unknown method `no.such.method`", "id": "x", "ok": False},
          f"unexpected reply {reply}")
    reply = client.call("engine.execute", {"command": "file.new", "params": {
        "width": 40, "height": 30, "background": "#00ff00", "name": "green"}})
    check(reply["ok"] is True, f"file.new failed: {reply}")
    process.communicate(timeout=60)
    client.close()
    check(process.returncode == 0, f"the screenshot run ends with {process.returncode}")
    check(count_colour(shot, (0, 255, 0)) >= 40 * 30, "the new document is not on screen")

    # Commands answer with their results, files go in and out only beneath the automation
    # roots, and app.quit closes the window with exit code 0.
    inbox, outbox = os.path.join(work, "in"), os.path.join(work, "out")
    os.makedirs(inbox)
    os.makedirs(outbox)
    open(os.path.join(inbox, "blue.png"), "wb").write(png_bytes(6, 5, (0, 0, 255)))
    process, port, token = start_controlled(work, args=["--automation-read-root", inbox,
                                                        "--automation-write-root", outbox])
    client = ControlClient(port, token)
    reply = client.call("app.open", {"path": "blue.png"})
    check(reply == {"id": 1, "ok": True, "result": {"name": "blue.png", "path": "blue.png",
                                                    "warnings": []}}, f"app.open: {reply}")
    reply = client.call("app.save", {"path": "copy.png"})
    check(reply["ok"] is True and reply["result"]["path"] == "copy.png", f"app.save: {reply}")
    copy = os.path.join(outbox, "copy.png")
    check(open(copy, "rb").read(8) == b"\x89PNG\r\n\x1a\n", "app.save wrote no PNG")
    if os.environ.get("SORVANTA_CLI"):
        info = json.loads(subprocess.run([os.environ["SORVANTA_CLI"], "info", copy, "--compact"],
                                         capture_output=True, text=True).stdout)
        check((info["width"], info["height"]) == (6, 5), f"the saved copy is {info}")
    reply = client.call("app.open", {"path": "../in/blue.png"})
    check(reply["ok"] is False, f"a path outside the read root was opened: {reply}")
    if os.environ.get("SORVANTA_CLI"):
        check_mcp_bridge(port, token)
    reply = client.call("engine.execute", {"command": "file.new", "params": {
        "width": 12, "height": 7}})
    check(reply["ok"] is True, f"file.new failed: {reply}")
    reply = client.call("engine.execute", {"command": "document.inspect"}, id=[2])
    check(reply["ok"] and reply["result"]["width"] == 12 and reply["result"]["height"] == 7,
          f"the new document is not the active one: {reply}")
    reply = client.call("jobs.cancel", {"job": "one"})
    check(reply == {"error": "`job` must be a job id", "id": 1, "ok": False}, f"{reply}")
    check(client.call("jobs.list")["ok"] is True, "jobs.list failed")
    reply = client.call("app.quit")
    check(reply == {"id": 1, "ok": True, "result": None}, f"app.quit: {reply}")
    process.communicate(timeout=30)
    client.close()
    check(process.returncode == 0, f"app.quit ends the editor with {process.returncode}")


def image_size(path):
    """Width and height as ImageMagick reads the file."""
    done = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True)
    check(done.returncode == 0, f"ImageMagick cannot read {path}: {done.stderr}")
    return tuple(int(n) for n in done.stdout.split())


def scenario_control_window(work):
    """The window methods over the control server: inspection, screenshots to a file and
    inline, a key that confirms a dialog, refused parameters, the menu listing, a replayed
    pointer gesture, and a click on the title bar's Close button that ends the editor."""
    outbox = os.path.join(work, "out")
    os.makedirs(outbox)
    process, port, token = start_controlled(work, args=["--automation-write-root", outbox])
    client = ControlClient(port, token)
    state = client.call("ui.inspect")["result"]
    check(state["dialogs"] == [] and state["document"] is None and state["views"] == [],
          f"a fresh window: {state}")
    end = time.time() + 30
    while state["window"]["width"] is None and time.time() < end:
        time.sleep(0.05)  # before the first frame the window has no size yet
        state = client.call("ui.inspect")["result"]
    window = state["window"]
    scale = window["pixelsPerPoint"]
    expected = (round(window["width"] * scale), round(window["height"] * scale))

    reply = client.call("ui.screenshot", {"path": "shot.png"})
    check(reply["ok"] is True and reply["result"]["path"] == "shot.png" and
          "base64" not in reply["result"], f"ui.screenshot to a file: {reply}")
    shot = os.path.join(outbox, "shot.png")
    check(image_size(shot) == expected, f"the screenshot is {image_size(shot)}, not {expected}")
    check((reply["result"]["width"], reply["result"]["height"]) == expected, f"{reply}")
    shutil.copy(shot, os.path.join(OUTPUT, "control-screenshot.png"))
    reply = client.call("ui.screenshot", {"focus": False})
    inline = os.path.join(work, "inline.png")
    open(inline, "wb").write(base64.b64decode(reply["result"]["base64"], validate=True))
    check(reply["result"]["mime"] == "image/png" and image_size(inline) == expected,
          f"the inline screenshot: {reply['result'].get('width')}")
    reply = client.call("ui.screenshot", {"path": "../escape.png"})
    check(reply["ok"] is False and not os.path.exists(os.path.join(work, "escape.png")),
          f"a path outside the write root: {reply}")

    opened = client.call("ui.dialog.open", {"kind": "about"})["result"]["dialog"]
    dialogs = client.call("ui.inspect")["result"]["dialogs"]
    check([(d["id"], d["kind"], d["title"]) for d in dialogs] ==
          [(opened, "About", "About Sorvanta")], f"the opened About box: {dialogs}")
    check(client.call("ui.key", {"key": "Enter"}) == {"id": 1, "ok": True, "result": None},
          "ui.key is answered with null")
    dialogs = client.call("ui.inspect")["result"]["dialogs"]
    check(dialogs == [], f"Enter did not confirm the About box: {dialogs}")

    for method, params, error in [
            ("ui.key", {"key": 5}, "key must be a string"),
            ("ui.key", {"key": "Enter", "modifiers": {"shift": 1}},
             "modifiers.shift must be a boolean"),
            ("ui.click", {"count": 257}, "`count` must be at most 256 (got 257)"),
            ("ui.screenshot", {"focus": 1}, "focus must be a boolean"),
            ("ui.type", {}, "missing `text`"),
            ("ui.pointer", {"events": [{"kind": "drag"}]},
             "unknown events[0].kind `drag` (down, move, up)")]:
        reply = client.call(method, params)
        check(reply == {"error": error, "id": 1, "ok": False}, f"{method} {params}: {reply}")

    reply = client.call("ui.menu.list")
    entries = {entry["id"]: entry for entry in reply["result"]}
    check(entries["file.new"] == {"checked": None, "enabled": True, "id": "file.new",
                                  "label": "New\u2026", "path": ["File"], "shortcut": "Cmd+N"}
          and entries["layer.new.layer"]["enabled"] is False
          and reply["result"][-1]["id"] == "help.about",
          f"ui.menu.list: {entries.get('file.new')}")
    reply = client.call("ui.pointer", {"tool": "brush", "events": [
        {"kind": "down", "x": 2, "y": 2, "pressure": 0.5, "tiltX": 10}, {"kind": "up"}]})
    check(reply["ok"] is True and isinstance(reply["result"]["status"], str),
          f"ui.pointer: {reply}")

    # The Close caption button sits at the right end of the title bar.
    reply = client.call("ui.click", {"x": window["width"] - 20, "y": 12})
    check(reply == {"id": 1, "ok": True, "result": None}, f"ui.click: {reply}")
    process.communicate(timeout=60)
    client.close()
    check(process.returncode == 0, f"the Close button ends the editor with {process.returncode}")


def inspect_until(client, done, seconds=30):
    """The window state once `done` accepts it (or the last one after `seconds`)."""
    end = time.time() + seconds
    state = client.call("ui.inspect")["result"]
    while not done(state) and time.time() < end:
        time.sleep(0.05)
        state = client.call("ui.inspect")["result"]
    return state


def scenario_gpu_canvas(work):
    """The canvas composed on the GPU in a real window, its picture on screen, and a simulated
    device loss that leaves the canvas to the CPU. A software adapter (llvmpipe under the virtual
    display) gets no GPU canvas: that rule is checked, and the rest is skipped."""
    outbox = os.path.join(work, "out")
    os.makedirs(outbox)
    process, port, token = start_controlled(work, args=["--automation-write-root", outbox])
    client = ControlClient(port, token)
    timings = client.call("ui.inspect")["result"]["perf"]["timings"]
    if timings["gpuInfo"]["deviceType"] == "cpu":
        check(timings["gpu"] is False and timings["gpuInfo"]["canvas"] == "cpu" and
              timings["gpuInfo"]["fallback"] ==
              "No compatible hardware graphics adapter; using software graphics.",
              f"a software adapter made a GPU canvas: {timings}")
        reply = client.call("ui.gpu.simulateLoss")
        check(reply["result"]["wasActive"] is False, f"a loss without a GPU canvas: {reply}")
        client.call("app.quit")
        process.communicate(timeout=30)
        client.close()
        print("SKIPPED: a software adapter gets no GPU canvas:", timings["gpuInfo"]["adapter"])
        sys.exit(77)
    if not timings["gpu"]:
        client.call("app.quit")
        _, err = process.communicate(timeout=30)
        client.close()
        reason = [line for line in err.splitlines() if "no GPU canvas: " in line]
        check(any("OpenGL 4.5 is not available" in line for line in reason),
              f"no GPU canvas without a reason: {timings} {reason}")
        print("SKIPPED:", reason[0])
        sys.exit(77)
    reply = client.call("engine.execute", {"command": "file.new", "params": {
        "width": 40, "height": 30, "background": "#00ff00", "name": "green"}})
    check(reply["ok"] is True, f"file.new failed: {reply}")
    timings = inspect_until(client, lambda s: s["perf"]["timings"]["gpuUploads"] > 0)[
        "perf"]["timings"]
    check(timings["gpu"] is True and timings["gpuUploads"] > 0 and
          timings["gpuBudgetMb"] > 0 and timings["gpuInfo"]["canvas"] == "gpu",
          f"the canvas was not composed on the GPU: {timings}")
    reply = client.call("ui.screenshot", {"path": "gpu.png"})
    check(reply["ok"] is True, f"ui.screenshot: {reply}")
    check(count_colour(os.path.join(outbox, "gpu.png"), (0, 255, 0)) >= 40 * 30,
          "the GPU canvas's picture is not on screen")

    reply = client.call("ui.gpu.simulateLoss")
    lost = "GPU device lost: simulated (ui.gpu.simulateLoss)"
    check(reply["ok"] is True and reply["result"]["wasActive"] is True and
          reply["result"]["gpuInfo"]["canvas"] == "cpu" and
          reply["result"]["gpuInfo"]["lost"] == lost, f"the simulated loss: {reply}")
    state = client.call("ui.inspect")["result"]
    check(state["status"] == "GPU device was lost; using the CPU renderer." and
          state["perf"]["timings"]["gpu"] is False, f"after the loss: {state['status']}")
    reply = client.call("ui.screenshot", {"path": "cpu.png"})
    check(count_colour(os.path.join(outbox, "cpu.png"), (0, 255, 0)) >= 40 * 30,
          "the CPU canvas's picture is not on screen after the loss")
    reply = client.call("ui.gpu.simulateLoss", {"error": True})
    check(reply["result"]["wasActive"] is False, f"a second loss: {reply}")
    client.call("app.quit")
    process.communicate(timeout=30)
    client.close()
    check(process.returncode == 0, f"app.quit ends the editor with {process.returncode}")


def scenario_command_line(work):
    env = environment(work, LUMIVANDRE_CONFIG_DIR=os.path.join(work, "settings"))
    done = subprocess.run([PROGRAM, "--help", "--bogus"], env=env, capture_output=True, text=True)
    check(done.returncode == 0 and done.stdout.startswith("Usage: lumivandre"), "help")
    done = subprocess.run([PROGRAM, "--version"], env=env, capture_output=True, text=True)
    check(done.stdout == "lumivandre 0.10.0 (dev build)\n", "version: " + done.stdout)
    done = subprocess.run([PROGRAM, "--bogus", "--control", "x"], env=env, capture_output=True,
                          text=True)
    check(done.returncode == 2, f"errors exit with 2, got {done.returncode}")
    check(done.stderr == "lumivandre: unknown option `--bogus` (put `--` before a file name that "
          "starts with `-`)\nlumivandre: --control: `x` is not a valid port (expected a number "
          "from 0 to 65535)\nRun `lumivandre --help` for usage.\n", "errors: " + done.stderr)
    check(not os.path.exists(os.path.join(work, "settings")), "errors created the settings folder")
    done = subprocess.run([PROGRAM, "--control", "1", "--control-token", "short"], env=env,
                          capture_output=True, text=True)
    check(done.returncode == 2 and "cannot configure control authentication: control token must "
          "contain exactly 64 hexadecimal characters" in done.stderr, "bad token: " + done.stderr)


def scenario_clipboard_keys(work):
    """The Edit shortcuts run the clipboard commands through the window's command entry: Ctrl+V
    with no image on the system clipboard (or without an X server, no way to read one) says so
    in the status bar without running the paste, and Ctrl+C without a document shows the copy's
    refusal."""
    process, port, token = start_controlled(work)
    client = ControlClient(port, token)
    check(client.call("ui.key", {"key": "V", "modifiers": {"ctrl": True}})["ok"] is True,
          "ui.key Ctrl+V")
    state = client.call("ui.inspect")["result"]
    nothing = ("Nothing to paste: the clipboard holds no image" if XVFB else
               "Nothing to paste: Sorvanta can't read the system clipboard here")
    check(state["status"] == nothing and state["statusError"] is False,
          f"Ctrl+V: {state['status']!r}")
    check(client.call("ui.key", {"key": "C", "modifiers": {"ctrl": True}})["ok"] is True,
          "ui.key Ctrl+C")
    state = client.call("ui.inspect")["result"]
    check(state["statusError"] is True and state["status"] != "", f"Ctrl+C: {state['status']!r}")
    check(client.call("app.quit")["ok"] is True, "app.quit")
    process.communicate(timeout=30)
    client.close()
    check(process.returncode == 0, f"app.quit ends the editor with {process.returncode}")


def rgba_bytes(path):
    """The file's pixels as ImageMagick reads them, 8-bit RGBA."""
    done = subprocess.run(["convert", path, "-depth", "8", "rgba:-"], capture_output=True)
    check(done.returncode == 0, f"ImageMagick cannot read {path}: {done.stderr!r}")
    return done.stdout


def wait_until(what, probe, seconds=30):
    """The first value of `probe` that is not None; a failure after `seconds`."""
    end = time.time() + seconds
    while True:
        value = probe()
        if value is not None:
            return value
        check(time.time() < end, f"timed out waiting for {what}")
        time.sleep(0.1)


def editor_display(process):
    """This environment with the editor's DISPLAY and XAUTHORITY, to reach its X server."""
    editor = wait_until("the editor process", lambda: next(
        (pid for pid in descendants(process.pid)
         if os.path.realpath(f"/proc/{pid}/exe") == os.path.realpath(PROGRAM)), None))
    variables = dict(entry.split("=", 1) for entry in
                     open(f"/proc/{editor}/environ").read().split("\0") if "=" in entry)
    return dict(os.environ, **{key: variables[key] for key in ("DISPLAY", "XAUTHORITY")
                               if key in variables})


def check_clipboard_road(work, process, port, token, source, offered, outbox):
    """The copy read back with xclip, and xclip's image pasted and opened as a document."""
    client = ControlClient(port, token)
    display = editor_display(process)

    def execute(command_id, params=None):
        reply = client.call("engine.execute", {"command": command_id, "params": params or {}})
        check(reply["ok"] is True, f"{command_id}: {reply}")
        return reply["result"]

    wait_until("the PNG to open", lambda: client.call("ui.inspect")["result"]["document"])
    check(client.call("ui.key", {"key": "C", "modifiers": {"ctrl": True}})["ok"], "ui.key Ctrl+C")

    def clipboard_png():
        done = subprocess.run(["xclip", "-selection", "clipboard", "-t", "image/png", "-o"],
                              env=display, capture_output=True, timeout=30)
        return done.stdout if done.returncode == 0 and done.stdout[:4] == b"\x89PNG" else None

    copied = os.path.join(work, "copied.png")
    open(copied, "wb").write(wait_until("the copy on the clipboard", clipboard_png))
    check(image_size(copied) == (5, 4) and rgba_bytes(copied) == rgba_bytes(source),
          f"the clipboard's image is {image_size(copied)} and differs from the PNG")

    layers = len(execute("layer.list")["layers"])
    subprocess.run(["xclip", "-selection", "clipboard", "-t", "image/png", "-i", offered],
                   env=display, check=True, timeout=30)
    offered_bytes = open(offered, "rb").read()
    wait_until("xclip to own the clipboard", lambda: True if clipboard_png() == offered_bytes else None)
    check(client.call("ui.key", {"key": "V", "modifiers": {"ctrl": True}})["ok"], "ui.key Ctrl+V")
    listed = wait_until("the pasted layer", lambda: (lambda found: found if len(found["layers"]) >
                                                layers else None)(execute("layer.list")))
    layer = next(entry for entry in listed["layers"] if entry["id"] == listed["activeLayer"])
    left, top, right, bottom = layer["bounds"]
    check(layer["kind"] == "Pixel" and (right - left, bottom - top) == (3, 2),
          f"the pasted layer: {layer}")
    # Without the Background, the saved composite holds the pasted layer's pixels alone.
    execute("layer.delete", {"layer": next(entry["id"] for entry in listed["layers"]
                                           if entry["id"] != layer["id"])})
    reply = client.call("app.save", {"path": "pasted.png"})
    check(reply["ok"] is True, f"app.save: {reply}")
    saved = os.path.join(outbox, "pasted.png")
    cropped = subprocess.run(["convert", saved, "-crop", f"3x2+{left}+{top}", "+repage", "-depth",
                              "8", "rgba:-"], capture_output=True).stdout
    check(cropped == rgba_bytes(offered), "the pasted layer's pixels differ from the offered PNG")

    check(client.call("ui.menu.invoke", {"id": "file.newFromClipboard"})["ok"],
          "New from Clipboard")
    wait_until("the new document", lambda: True if (lambda d: (d["width"], d["height"], d["path"]))(
        execute("document.inspect")) == (3, 2, None) else None)
    check(client.call("app.quit")["ok"] is True, "app.quit")
    process.communicate(timeout=30)
    client.close()
    check(process.returncode == 0, f"app.quit ends the editor with {process.returncode}")


def scenario_clipboard_road(work):
    """Copy and paste through the system clipboard in a real X display: Ctrl+C puts the open
    PNG's pixels on the clipboard as image/png for another program to read, and an image another
    program offers pastes with Ctrl+V as a new layer and opens with New from Clipboard as a
    document of its size."""
    if not XVFB or not shutil.which("xclip") or not shutil.which("convert"):
        print("SKIPPED: needs xvfb-run, xclip and ImageMagick")
        sys.exit(77)

    source, offered = os.path.join(work, "source.png"), os.path.join(work, "offered.png")
    # Every pixel differs, so a shifted, flipped or swizzled copy cannot pass.
    for path, (width, height), seed in [(source, (5, 4), 10), (offered, (3, 2), 130)]:
        raw = bytes((seed + 23 * i + 7 * c) % 256 for i in range(width * height)
                    for c in range(3))
        subprocess.run(["convert", "-size", f"{width}x{height}", "-depth", "8", "rgb:-",
                        "PNG24:" + path], input=raw, check=True)
    outbox = os.path.join(work, "out")
    os.makedirs(outbox)
    process, port, token = start_controlled(work, args=["--automation-write-root", outbox, source])
    try:
        check_clipboard_road(work, process, port, token, source, offered, outbox)
    finally:
        stop_left_running(process)


class XDisplay:
    """The few Xlib calls a scenario needs, through ctypes: a window of one colour and the
    pointer moved onto it."""

    def __init__(self, display):
        os.environ["XAUTHORITY"] = display.get("XAUTHORITY", "")
        self.xlib = ctypes.cdll.LoadLibrary("libX11.so.6")
        ulong, uint, integer, pointer = ctypes.c_ulong, ctypes.c_uint, ctypes.c_int, ctypes.c_void_p
        for name, result, arguments in [
                ("XOpenDisplay", pointer, [ctypes.c_char_p]),
                ("XDefaultRootWindow", ulong, [pointer]),
                ("XCreateSimpleWindow", ulong,
                 [pointer, ulong, integer, integer, uint, uint, uint, ulong, ulong]),
                ("XMapRaised", integer, [pointer, ulong]),
                ("XWarpPointer", integer,
                 [pointer, ulong, ulong, integer, integer, uint, uint, integer, integer]),
                ("XSync", integer, [pointer, integer]),
                ("XCloseDisplay", integer, [pointer])]:
            function = getattr(self.xlib, name)
            function.restype, function.argtypes = result, arguments
        self.display = self.xlib.XOpenDisplay(display["DISPLAY"].encode())
        check(self.display, f"cannot open the X display {display['DISPLAY']}")
        self.root = self.xlib.XDefaultRootWindow(self.display)

    def paint(self, x, y, width, height, rgb):
        """A window of the colour on a 24-bit TrueColor screen (Xvfb's), above the others."""
        pixel = (rgb[0] << 16) | (rgb[1] << 8) | rgb[2]
        window = self.xlib.XCreateSimpleWindow(self.display, self.root, x, y, width, height, 0,
                                               pixel, pixel)
        self.xlib.XMapRaised(self.display, window)
        self.xlib.XSync(self.display, 0)

    def warp_pointer(self, x, y):
        self.xlib.XWarpPointer(self.display, 0, self.root, 0, 0, 0, 0, x, y)
        self.xlib.XSync(self.display, 0)

    def close(self):
        self.xlib.XCloseDisplay(self.display)


def pick_button_in(shot, scale):
    """Where the Color Picker's "Pick screen color" button is in a screenshot, in points: below
    the square colour field (its top row runs from white to red for the black the picker opens
    on), at the first row holding a long run of the button's light outline."""
    width, height, pixels = read_png_rgba(shot)
    at = lambda x, y: pixels[(y * width + x) * 4:(y * width + x) * 4 + 3]
    corner = next(((x, y) for y in range(height) for x in range(width - 40)
                   if all(at(x + i, y)[0] >= 240 for i in range(40)) and
                   at(x + 39, y)[1] < at(x, y)[1] - 10), None)
    check(corner, "no colour field in the screenshot")
    left, top = corner
    right = left
    while right < width and at(right, top)[0] > 200:
        right += 1
    for y in range(top + (right - left), min(height, top + 2 * (right - left))):
        run = longest = 0
        for x in range(max(0, left - 10), min(width, left + 150)):
            run = run + 1 if min(at(x, y)) >= 150 else 0
            longest = max(longest, run)
        if longest >= 40:
            return (left + 50) / scale, (y + 12) / scale
    check(False, "no Pick screen color button below the colour field")


def check_screen_pick(work, process, port, token, outbox):
    """Open a Color Picker, start the screen pick, press Enter over a window of a known colour
    and find that colour in the picker."""
    client = ControlClient(port, token)
    display = XDisplay(editor_display(process))
    display.warp_pointer(50, 620)
    state = inspect_until(client, lambda s: s["window"]["width"] is not None and s["pointer"])
    check(state["pointer"] is not None and state["capsLock"] is False and
          state["screenPick"] is None, f"the pointer hooks: {state['pointer']}, "
          f"{state['capsLock']}, {state['screenPick']}")

    about = client.call("ui.dialog.open", {"kind": "about"})["result"]["dialog"]
    check(client.call("ui.dialog.set", {"dialog": about, "field": "__pickColor",
                                        "value": {"field": "color"}})["ok"], "ui.dialog.set")
    dialogs = inspect_until(client, lambda s: len(s["dialogs"]) == 2)["dialogs"]
    check(len(dialogs) == 2 and dialogs[1]["fields"].get("__colorPicker") is True,
          f"no Color Picker opened: {dialogs}")
    picker = dialogs[1]["id"]
    check(client.call("ui.screenshot", {"path": "picker.png"})["ok"], "ui.screenshot")
    x, y = pick_button_in(os.path.join(outbox, "picker.png"), state["window"]["pixelsPerPoint"])
    # Painted after the screenshot, which raises the editor's window over everything.
    colour = (132, 65, 33)
    display.paint(20, 600, 60, 40, colour)
    check(client.call("ui.click", {"x": x, "y": y})["ok"], "ui.click on Pick screen color")
    shown = inspect_until(client, lambda s: (s["screenPick"] or {}).get("state") == "shown")
    check(shown["screenPick"] == {"requester": picker, "state": "shown"},
          f"the pick did not show its captures: {shown['screenPick']} {shown['notices']}")

    check(client.call("ui.key", {"key": "Enter"})["ok"], "ui.key Enter")
    expected = "#%02x%02x%02x" % colour
    done = inspect_until(client, lambda s: s["screenPick"] is None and len(s["dialogs"]) == 2 and
                         s["dialogs"][1]["fields"].get("color") == expected)
    check(done["screenPick"] is None and [d["id"] for d in done["dialogs"]] == [about, picker],
          f"after Enter: {done['screenPick']}, {done['dialogs']}")
    check(done["dialogs"][1]["fields"]["color"] == expected,
          f"picked {done['dialogs'][1]['fields'].get('color')}, not {expected}")
    display.close()
    check(client.call("app.quit")["ok"] is True, "app.quit")
    process.communicate(timeout=30)
    client.close()
    check(process.returncode == 0, f"app.quit ends the editor with {process.returncode}")


def stop_left_running(process):
    """A failed check leaves the editor and its display running."""
    if process.poll() is None:
        for pid in descendants(process.pid):
            os.kill(pid, signal.SIGTERM)
        process.kill()


def scenario_screen_pick(work):
    """The Color Picker's Pick screen color in a real X display: the capture of the screen, the
    desktop pointer over a window of another program and Enter that picks its colour."""
    if not XVFB:
        print("SKIPPED: needs xvfb-run")
        sys.exit(77)
    outbox = os.path.join(work, "out")
    os.makedirs(outbox)
    process, port, token = start_controlled(work, args=["--automation-write-root", outbox])
    try:
        check_screen_pick(work, process, port, token, outbox)
    finally:
        stop_left_running(process)


SCENARIOS = {"screenshot": scenario_screenshot, "handoff": scenario_handoff,
             "gpu_relaunch": scenario_gpu_relaunch, "corrupt_settings": scenario_corrupt_settings,
             "control": scenario_control, "control_window": scenario_control_window,
             "command_line": scenario_command_line, "gpu_canvas": scenario_gpu_canvas,
             "preferences_write": scenario_preferences_write, "recovery": scenario_recovery,
             "clipboard_keys": scenario_clipboard_keys, "clipboard_road": scenario_clipboard_road,
             "screen_pick": scenario_screen_pick}

if __name__ == "__main__":
    os.makedirs(OUTPUT, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="sorvanta-e2e-") as work:
        SCENARIOS[SCENARIO](work)
    print("ok")
