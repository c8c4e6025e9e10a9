#!/usr/bin/python3
"""Times 検索開始 in the browse window as a screen reader meets it.

Run by scripts/a11y-bench.sh inside a session with an accessibility bus. The
program runs on a copy of a diary; this client registers for the events a
screen reader listens to, types each query into 本文 through the bus, presses
検索開始 through the bus, and takes the time until the count beside the list
(Label7, "N 件") says the new count, as the events deliver it.
Usage: a11ysearch.py PROGRAM_DIR [QUERY ...]
"""
import os
import statistics
import subprocess
import sys
import time

import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib

EVENTS = ["object:children-changed", "object:state-changed", "object:text-changed",
          "object:property-change", "object:selection-changed", "object:active-descendant-changed",
          "object:visible-data-changed", "object:text-caret-moved", "focus:", "window:"]


def find(node, test, depth=0):
    if node is None or depth > 40:
        return None
    try:
        if test(node):
            return node
        for i in range(min(node.get_child_count(), 200)):
            found = find(node.get_child_at_index(i), test, depth + 1)
            if found:
                return found
    except GLib.Error:
        return None
    return None


def named(role, name):
    return lambda n: n.get_role_name() == role and n.get_name() == name


def wait_for(test, timeout=30):
    end = time.time() + timeout
    while time.time() < end:
        found = test()
        if found:
            return found
        time.sleep(0.1)
    raise SystemExit("not found")


def pump(seconds):
    context = GLib.MainContext.default()
    end = time.time() + seconds
    while time.time() < end:
        context.iteration(False)
        time.sleep(0.001)


def main():
    folder = sys.argv[1]
    queries = sys.argv[2:] or ["の", "ファイル", "を指定します", "ファイルを開くには次のようにします", "存在しない言葉の並び", "file"]
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
    program = subprocess.Popen([os.path.join(folder, "sonikki")], env=env, stderr=subprocess.DEVNULL)
    try:
        desktop = Atspi.get_desktop(0)
        app = wait_for(lambda: find(desktop, lambda n: n.get_role_name() == "application" and n.get_name() == "そ：日記帳"))
        browse_button = wait_for(lambda: find(app, named("push button", "日記表示／修正")))
        events = []
        listener = Atspi.EventListener.new(lambda event: events.append((time.perf_counter(), event.type, event.source)))
        for kind in EVENTS:
            listener.register(kind)
        browse_button.do_action(0)
        text = wait_for(lambda: find(app, named("text", "本文")))
        search = wait_for(lambda: find(app, named("push button", "検索開始")))
        show_all = find(app, named("push button", "全データ表示"))
        count = wait_for(lambda: find(app, lambda n: n.get_role_name() == "label" and (n.get_name() or "").endswith(" 件")))
        pump(2)
        results = {}
        for by_key, query in [(k, q) for k in (True, False) for q in queries]:
            times = []
            for run in range(5):
                if show_all:
                    show_all.do_action(0)
                    pump(1.0)
                Atspi.EditableText.set_text_contents(text, query)
                pump(0.3)
                count.clear_cache()
                before = count.get_name()
                events.clear()
                if by_key:
                    Atspi.Component.grab_focus(text)
                    pump(0.2)
                start = time.perf_counter()
                if by_key:
                    Atspi.generate_keyboard_event(0xff0d, None, Atspi.KeySynthType.SYM)  # Return in 本文
                else:
                    search.do_action(0)
                answered = None
                while time.perf_counter() - start < 10:
                    GLib.MainContext.default().iteration(False)
                    count.clear_cache()
                    if count.get_name() != before:
                        answered = time.perf_counter()
                        break
                    time.sleep(0.0005)
                if answered is None:
                    answered = time.perf_counter()  # same count: the first quiet moment is the answer
                times.append((answered - start) * 1000)
                pump(0.5)
            results[(by_key, query)] = times
        for (by_key, query), times in results.items():
            how = "Enter in 本文" if by_key else "検索開始 pressed through the bus"
            print("| a11y search 「%s」, %s | %.1f ms median | %.1f–%.1f |" % (query, how, statistics.median(times), min(times), max(times)))
    finally:
        program.terminate()
        program.wait(10)


main()
