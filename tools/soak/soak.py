#!/usr/bin/env python3
"""The soak with faults: many games of the autoplay under the sanitizer build, against
quillow-server and quillow-devnet behind fault-injecting proxies, the game killed at random
moments (also inside a save) and started again on the same data folder.

    tools/soak/soak.py                      # 500 games, build/asan, a fresh folder under /tmp
    tools/soak/soak.py --games 50 --max-games-per-run 5 --out /tmp/soak

The proxies listen on the development settings' own addresses (127.0.0.1:8085 to 8089, where
the game sends its requests) and pass to the server and the network on free ports; those
addresses must be free. Checked throughout, each a failure that stops the soak:
  - every run ends normally (status 0) unless the soak killed it; no sanitizer report, no leak;
  - "1.bin" and "2.bin" can be read after every run and nothing was set aside as unreadable;
  - the coins in "1.bin" are what the autoplay's ledger of the game's own screens says (after
    a kill: the last settled figure or the one of the step under way), and the first count
    of the next run shows what the file holds;
  - the autoplay never got stuck;
  - the server's record of the player has no negative coins or plays and counts no more plays
    than the game began rounds;
  - resident memory of long runs stays flat after the first games.
At the end one summary: games, runs, kills (inside saves), faults injected by kind, RSS over
time, time taken. Exit status 0 when every check held, 1 otherwise, 2 when it cannot start, 77 when
the development addresses are taken (nothing was played).
"""

import argparse
import json
import os
import random
import re
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FACES = {"backend": 8085, "graph": 8086, "push": 8087, "store": 8088, "web": 8089}
SANITIZER = re.compile(r"ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error:|UndefinedBehaviorSanitizer")
GAME_OVER = re.compile(r"^autoplay: game \d+ over", re.M)
COINS = re.compile(r"^autoplay: (coins (\d+)|expecting coins (\d+)|coins unknown|the summary is paying coins)", re.M)
COUNTED = re.compile(r"^autoplay: coins (\d+) \(counted\)", re.M)


class Failure(Exception):
    pass


class PortsTaken(Exception):
    pass


def port_free(port):
    s = socket.socket()
    try:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind(("127.0.0.1", port))
        return True
    except OSError:
        return False
    finally:
        s.close()


def rss_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def read_line(stream, pattern, timeout):
    """The first line of `stream` matching `pattern` (a match object), within `timeout` s."""
    found = {}

    def reader():
        for line in iter(stream.readline, ""):
            m = re.search(pattern, line)
            if m:
                found["m"] = m
                return

    t = threading.Thread(target=reader, daemon=True)
    t.start()
    t.join(timeout)
    return found.get("m")


def drain(stream, path):
    """Copies the rest of a service's output to a file, in the background."""

    def copy():
        with open(path, "a") as out:
            for line in iter(stream.readline, ""):
                out.write(line)

    threading.Thread(target=copy, daemon=True).start()


class Soak:
    def __init__(self, a):
        self.a = a
        self.rng = random.Random(a.seed)
        self.build = os.path.abspath(a.build)
        self.out = os.path.abspath(a.out) if a.out else tempfile.mkdtemp(prefix="quillow-soak-")
        self.data = os.path.join(self.out, "data")
        self.runs_dir = os.path.join(self.out, "runs")
        self.services = []
        self.games = 0
        self.runs = 0
        self.kills = 0
        self.save_kills = 0
        self.rounds_begun = 0
        self.rss = []  # (seconds since start, games so far, KiB)
        self.failures = []
        self.last_coins = {}  # coins in each player's 1.bin after its last run
        self.last_social = {}  # and whether that profile was in social mode (it reconnects at start)
        self.lock = threading.Lock()
        self.largest_bonus = 50  # the largest coin bonus of a summary seen so far
        self.social_runs = 0
        self.playing = 0  # runs under way
        self.started = time.time()

    # ----- the services -----

    def start_services(self):
        busy = [str(p) for p in FACES.values() if not port_free(p)]
        if busy:
            raise PortsTaken("the development addresses 127.0.0.1:" + ", ".join(busy) + " are taken; stop what listens there")
        logs = os.path.join(self.out, "services")
        os.makedirs(logs, exist_ok=True)
        devnet = subprocess.Popen(
            [os.path.join(self.build, "devnet", "quillow-devnet"), "--graph", "127.0.0.1:0", "--push", "127.0.0.1:0",
             "--store", "127.0.0.1:0", "--web", "127.0.0.1:0"],
            cwd=ROOT, stdout=subprocess.PIPE, stderr=open(os.path.join(logs, "devnet.log"), "w"), text=True)
        self.services.append(devnet)
        ready = read_line(devnet.stdout, r"quillow-devnet ready (.*)", 30)
        if not ready:
            raise Failure("quillow-devnet did not get ready")
        real = {k: int(v.rsplit(":", 1)[1]) for k, v in re.findall(r"(\w+)=(\S+)", ready.group(1))}
        server = subprocess.Popen(
            [os.path.join(self.build, "server", "quillow-server"), "--listen", "127.0.0.1:0", "--db",
             os.path.join(self.out, "server.sqlite3"), "--graph-url", f"http://127.0.0.1:{real['graph']}"],
            cwd=ROOT, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        self.services.append(server)
        m = read_line(server.stderr, r"listening on 127\.0\.0\.1:(\d+)", 30)
        if not m:
            raise Failure("quillow-server did not start")
        drain(server.stderr, os.path.join(logs, "server.log"))
        real["backend"] = int(m.group(1))
        for i, (face, port) in enumerate(FACES.items()):
            proxy = subprocess.Popen(
                [os.path.join(self.build, "tools", "soak", "fault-proxy"), "--listen", f"127.0.0.1:{port}", "--to",
                 f"127.0.0.1:{real[face]}", "--seed", str(self.a.seed * 10 + i), "--faults", str(self.a.faults),
                 "--stall-ms", str(self.a.stall_ms), "--stats", os.path.join(self.out, f"faults-{face}.json")],
                stdout=open(os.path.join(logs, f"proxy-{face}.log"), "w"), stderr=subprocess.PIPE, text=True)
            self.services.append(proxy)
            if not read_line(proxy.stderr, r"fault-proxy: listening", 10):
                raise Failure(f"the proxy for {face} did not start")
        print(f"soak: services up (server {real['backend']}, network {real['graph']}); data in {self.out}", flush=True)

    def stop_services(self):
        for p in reversed(self.services):
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
        for p in reversed(self.services):
            try:
                p.wait(15)
            except subprocess.TimeoutExpired:
                p.kill()
        for p in self.services:
            if p.returncode not in (0, None):
                self.fail(f"a service ended with status {p.returncode}: {' '.join(p.args[:1])}")

    # ----- one run of the game -----

    def fail(self, what):
        self.failures.append(what)
        print("soak: FAILED: " + what, flush=True)

    def run_game(self, worker):
        with self.lock:
            self.runs += 1
            n = self.runs
            games = self.rng.randint(1, self.a.max_games_per_run)
            seed = self.rng.randrange(1 << 32)
            r = self.rng.random()
            kill_time = self.rng.uniform(1.0, 6.0 * games)
            kill_save = self.rng.randint(1, 2 * games + 1)
        data = os.path.join(self.data, f"player-{worker}")
        os.makedirs(data, exist_ok=True)
        env = dict(os.environ)
        env.update({
            "SDL_AUDIODRIVER": "dummy", "SDL_VIDEODRIVER": "dummy",
            "ASAN_OPTIONS": "detect_leaks=1:abort_on_error=0:quarantine_size_mb=32:verify_asan_link_order=0",
            "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1",
            "LSAN_OPTIONS": f"suppressions={ROOT}/tests/lsan.supp:print_suppressions=0",
        })
        kill_after = None
        how = "whole"
        if r < self.a.kill_rate / 2:
            kill_after = kill_time
            how = f"killed after {kill_after:.1f} s"
        elif r < self.a.kill_rate:
            env["LD_PRELOAD"] = os.path.join(self.build, "tools", "soak", "kill_in_save.so")
            env["SOAK_KILL_AT_SAVE"] = str(kill_save)
            how = f"killed at save {env['SOAK_KILL_AT_SAVE']}"
        log_path = os.path.join(self.runs_dir, f"run-{n:04d}.log")
        cmd = [os.path.join(self.build, "game", "quillow-bingo"), "--headless", "--autoplay", str(games), "--seed",
               str(seed), "--data-dir", data, "--device", self.a.device, "--devices-dir",
               os.path.join(ROOT, "devices")]
        with open(log_path, "w") as log:
            t0 = time.time()
            p = subprocess.Popen(cmd, cwd=ROOT, env=env, stdout=log, stderr=subprocess.STDOUT)
            peak = 0
            while p.poll() is None:
                time.sleep(0.5)
                kib = rss_kib(p.pid)
                if kib:
                    peak = max(peak, kib)
                    with self.lock:
                        self.rss.append((time.time() - self.started, self.games, kib, n))
                if kill_after is not None and time.time() - t0 >= kill_after and p.poll() is None:
                    p.send_signal(signal.SIGKILL)
                    p.wait()
            took = time.time() - t0
        with open(log_path, errors="replace") as f:
            text = f.read()
        killed = p.returncode == -signal.SIGKILL
        in_save = "soak: killed inside a save" in text
        with self.lock:
            self.account(n, worker, data, text, killed, in_save, p.returncode, log_path, games, took, how, peak)

    def account(self, n, worker, data, text, killed, in_save, returncode, log_path, games, took, how, peak):
        if killed:
            self.kills += 1
            self.save_kills += in_save
        elif returncode != 0:
            self.fail(f"run {n} ended with status {returncode} (log {log_path})")
        if SANITIZER.search(text):
            self.fail(f"run {n}: a sanitizer report (log {log_path})")
        if "autoplay: stuck on" in text:
            self.fail(f"run {n}: the autoplay got stuck (log {log_path})")
        played = len(GAME_OVER.findall(text))
        self.games += played
        self.rounds_begun += text.count("Analytics event: gameStarted")
        self.check_files(n, worker, data, text, killed)
        self.check_memory(n, games, killed)
        print(f"soak: run {n}: {played}/{games} games, {how if killed else 'whole'}, {took:.0f} s, "
              f"peak {peak // 1024} MB; {self.games} games in all", flush=True)

    # ----- the checks -----

    def check_files(self, n, worker, data, text, killed):
        for name in os.listdir(data):
            if name.endswith(".unreadable"):
                self.fail(f"run {n}: {name} was set aside as unreadable")
                os.rename(os.path.join(data, name), os.path.join(self.out, f"run-{n}-{name}"))
        res = subprocess.run([os.path.join(self.build, "tools", "soak", "soak-profile"), data],
                             capture_output=True, text=True,
                             env=dict(os.environ, ASAN_OPTIONS="detect_leaks=1"))
        try:
            files = json.loads(res.stdout)
        except ValueError:
            self.fail(f"run {n}: soak-profile answered {res.stdout!r} {res.stderr!r}")
            return
        if res.returncode != 0:
            self.fail(f"run {n}: save files unreadable: {files}")
            return
        profile = files["profile"]
        if profile["status"] != "ok":
            return
        coins = profile.get("numCoins")
        social = bool(profile.get("usingFacebook"))
        self.social_runs += social
        # The first count of this run shows what the last run left in the file (a reconnect
        # at start-up may replace it with the server's figure in social mode).
        first = COUNTED.search(text)
        if first and "autoplay: coins unknown" in text[:first.start()]:
            first = None  # it connected before counting: the server's coins stand
        last = self.last_coins.get(worker)
        started_social = self.last_social.get(worker, False)
        if first and last is not None and not started_social and int(first.group(1)) != last:
            self.fail(f"run {n}: the game showed {first.group(1)} coins at first, 1.bin held {last}")
        # The ledger's last word on the coins. A kill between the end of a round and the
        # summary's count may come after the summary paid and before the autoplay read how
        # much: then anything up to the largest coin bonus seen so far.
        settled, pending, paying = None, set(), False
        for m in COINS.finditer(text):
            if m.group(2):
                if paying and settled is not None:
                    self.largest_bonus = max(self.largest_bonus, int(m.group(2)) - settled)
                settled, pending, paying = int(m.group(2)), set(), False
            elif m.group(3):
                pending.add(int(m.group(3)))
            elif m.group(1).startswith("the summary"):
                paying = True
            else:
                settled, pending, paying = None, set(), False
        if settled is not None and isinstance(coins, int):
            allowed = {settled} | (pending if killed else set())
            if killed and paying:
                allowed |= set(range(settled, settled + self.largest_bonus + 1))
            if coins not in allowed:
                self.fail(f"run {n}: 1.bin holds {coins} coins, the ledger says {sorted(allowed)[:8]}")
        self.last_coins[worker] = coins
        self.last_social[worker] = social

    def check_memory(self, n, games, killed):
        samples = [kib for (_, _, kib, run) in self.rss if run == n]
        if killed or games < 4 or len(samples) < 20:
            return
        warm = max(samples[len(samples) // 4: len(samples) // 3 + 1])
        end = max(samples[-5:])
        if end > warm * 1.25 + 40 * 1024:
            self.fail(f"run {n}: resident memory grew from {warm // 1024} MB after warm-up to {end // 1024} MB")

    def check_server(self):
        path = os.path.join(self.out, "server.sqlite3")
        if not os.path.exists(path):
            return {}
        db = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
        rows = db.execute("SELECT fbuid, num_coins, num_plays, total_plays FROM players").fetchall()
        db.close()
        fbuids = [r[0] for r in rows]
        if len(set(fbuids)) != len(fbuids):
            self.fail("the server holds a player twice")
        for fbuid, coins, plays, total in rows:
            if coins < 0 or plays < 0:
                self.fail(f"the server's player {fbuid} has {coins} coins and {plays} plays")
            if total > self.rounds_begun:
                self.fail(f"the server counts {total} plays, the game began {self.rounds_begun} rounds")
        return {r[0]: {"coins": r[1], "plays": r[2], "totalPlays": r[3]} for r in rows}

    def faults(self):
        total = {}
        for face in FACES:
            try:
                with open(os.path.join(self.out, f"faults-{face}.json")) as f:
                    for k, v in json.load(f).items():
                        total[k] = total.get(k, 0) + v
            except (OSError, ValueError):
                pass
        return total

    # ----- the whole -----

    def run(self):
        os.makedirs(self.runs_dir, exist_ok=True)
        os.makedirs(self.data, exist_ok=True)
        try:
            self.start_services()
        except PortsTaken as e:
            print("soak: SKIPPED: " + str(e), flush=True)
            return 77
        except Failure as e:
            self.fail(str(e))
            self.stop_services()
            return 2
        def worker(i):
            while True:
                with self.lock:
                    if self.games >= self.a.games or self.failures:
                        return
                    self.playing += 1
                try:
                    self.run_game(i)
                finally:
                    with self.lock:
                        self.playing -= 1

        try:
            threads = [threading.Thread(target=worker, args=(i,)) for i in range(self.a.workers)]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
        except Failure as e:
            self.fail(str(e))
            self.stop_services()
            return 2
        finally:
            pass
        self.stop_services()
        server = self.check_server()
        faults = self.faults()
        took = time.time() - self.started
        injected = sum(v for k, v in faults.items() if k not in ("connections", "pass"))
        print(f"soak: {self.games} games in {self.runs} runs, {took / 60:.1f} min; {self.kills} kills "
              f"({self.save_kills} inside a save); {faults.get('connections', 0)} connections, {injected} faults "
              f"({', '.join(f'{k} {v}' for k, v in faults.items() if k not in ('connections', 'pass'))}); "
              f"{self.rounds_begun} rounds begun; profile in social mode after {self.social_runs} runs; server {server}")
        if self.rss:
            step = max(1, len(self.rss) // 12)
            print("soak: RSS over time (min, games, MB): " +
                  ", ".join(f"{t / 60:.1f} {g} {k // 1024}" for (t, g, k, _) in self.rss[::step]))
            print(f"soak: RSS peak {max(k for (_, _, k, _) in self.rss) // 1024} MB")
        with open(os.path.join(self.out, "rss.tsv"), "w") as f:
            f.write("seconds\tgames\tkib\trun\n")
            for row in self.rss:
                f.write("\t".join(str(round(x, 1)) for x in row) + "\n")
        if self.failures:
            print(f"soak: {len(self.failures)} check(s) failed; logs in {self.out}")
            return 1
        print("soak: every check held")
        if not self.a.keep:
            shutil.rmtree(self.runs_dir, ignore_errors=True)
        return 0


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0], formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--build", default=os.path.join(ROOT, "build", "asan"), help="the sanitizer build (default build/asan)")
    p.add_argument("--games", type=int, default=500, help="games to play in all (default 500)")
    p.add_argument("--max-games-per-run", type=int, default=12, help="most games one run plays before it ends (default 12)")
    p.add_argument("--kill-rate", type=float, default=0.3, help="share of runs killed, half at a random moment and half inside a save (default 0.3)")
    p.add_argument("--faults", type=float, default=0.3, help="share of connections given a fault (default 0.3)")
    p.add_argument("--stall-ms", type=int, default=8000, help="how long a stalled answer is held (default 8000)")
    p.add_argument("--device", default="devnet-ada", help="the device profile the game runs as (default devnet-ada: online, a test player)")
    p.add_argument("--workers", type=int, default=1, help="games played at once, each by its own player (data folder) (default 1)")
    p.add_argument("--seed", type=int, default=1, help="seeds the runs, kills and faults (default 1)")
    p.add_argument("--out", help="the folder for data, logs and figures (default: a fresh one under /tmp)")
    p.add_argument("--keep", action="store_true", help="keep the runs' logs when every check held")
    a = p.parse_args()
    sys.exit(Soak(a).run())


if __name__ == "__main__":
    main()
