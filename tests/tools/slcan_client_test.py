#!/usr/bin/python3
"""python-can's slcan client (package python3-can) drives orvane-sim's
USB-to-CAN adapter as it drives a real adapter: open at a bit rate, version
and serial number, requests answered by the boards, close. Nobody here wrote
that client, so it checks the simulator's side of the adapter protocol.

    slcan_client_test.py ORVANE_SIM
"""

import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

try:
    import can
except ImportError:  # reported by the test, so that a missing package fails loudly
    can = None

SIM = None

STATUS_REQUEST = 0x02
STATUS = 0x03
CURRENT = 0x09
CONTROLLER = 0x00080000


def can_id(code, board):
    return CONTROLLER | board << 8 | code


class Simulator:
    def __init__(self, *options):
        self.dir = tempfile.mkdtemp(prefix="slcan-test-")
        self.socket = os.path.join(self.dir, "sim.sock")
        self.log = os.path.join(self.dir, "sim.log")
        self.ports = os.path.join(self.dir, "ports")
        self.proc = subprocess.Popen(
            [SIM, "--link", "usbcan", "--port", "2", "--ports-dir", self.ports, "--control", self.socket,
             "--log", self.log] + list(options),
            stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)
        self.ready = self.proc.stdout.readline()
        self.port = os.path.join(self.ports, "COM3")

    def command(self, line):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.settimeout(10)
            s.connect(self.socket)
            s.sendall((line + "\n").encode())
            answer = b""
            while not answer.endswith(b"\n"):
                chunk = s.recv(4096)
                if not chunk:
                    break
                answer += chunk
        return answer.decode().strip()

    def log_text(self):
        with open(self.log, errors="replace") as f:
            return f.read()

    def close(self):
        self.proc.terminate()
        self.proc.wait(10)
        self.proc.stdout.close()
        shutil.rmtree(self.dir, ignore_errors=True)


def receive(bus, wanted, timeout=10.0):
    """Messages until every identifier in `wanted` came, or the time is up."""
    got = {}
    until = time.monotonic() + timeout
    while not wanted <= set(got) and time.monotonic() < until:
        msg = bus.recv(max(0.0, until - time.monotonic()))
        if msg is not None:
            got.setdefault(msg.arbitration_id, msg)
    return got


class SlcanClient(unittest.TestCase):
    def setUp(self):
        self.assertIsNotNone(can, "python-can (package python3-can) is missing: scripts/test installs it")
        # Gates held where they are put, so that a position read back is the one set.
        self.sim = Simulator("--boards", "2", "--gate-speed", "0")
        self.assertTrue(self.sim.ready.startswith("READY"), self.sim.ready)

    def tearDown(self):
        self.sim.close()

    def test_opens_at_the_boards_rate_gets_answers_from_both_boards_and_closes(self):
        bus = can.Bus(interface="slcan", channel=self.sim.port, bitrate=500000, sleep_after_open=0)
        try:
            self.assertEqual(bus.get_version(5), (10, 13))
            self.assertEqual(bus.get_serial_number(5), "SIM1")
            self.assertIn("channel=open rate=S6", self.sim.command("status"))

            bus.send(can.Message(arbitration_id=can_id(STATUS_REQUEST, 0), is_extended_id=True, data=[0] * 8))
            wanted = {can_id(code, board) for code in (STATUS, CURRENT) for board in (1, 2)}
            got = receive(bus, wanted)
            self.assertEqual(wanted, set(got) & wanted, "answers: %s" % [hex(i) for i in got])
            for board in (1, 2):
                current = got[can_id(CURRENT, board)]
                self.assertTrue(current.is_extended_id)
                self.assertEqual(8, current.dlc)
                # Set point, position and panel pot, little-endian: 500 each on a fresh board.
                self.assertEqual(bytes(current.data[:6]), bytes([0xF4, 0x01] * 3))

            # A request to board 2 alone is answered by board 2 alone.
            self.assertEqual(self.sim.command("board 2 position 640"), "OK board 2 position 640")
            bus.send(can.Message(arbitration_id=can_id(STATUS_REQUEST, 2), is_extended_id=True, data=[0] * 8))
            got = receive(bus, {can_id(STATUS, 2), can_id(CURRENT, 2)})
            # "Status: " D0-D1 is the gate's position.
            self.assertEqual(int.from_bytes(bytes(got[can_id(STATUS, 2)].data[:2]), "little"), 640)
            self.assertNotIn(can_id(STATUS, 1), got)
            self.assertNotIn(can_id(CURRENT, 1), got)
        finally:
            bus.shutdown()
        self.assertIn("channel=closed", self.sim.command("status"))
        log = self.sim.log_text()
        for seen in ("bit rate S6 (500 kbit/s)", "open CAN channel", "close CAN channel"):
            self.assertIn(seen, log)

    def test_frames_at_another_bit_rate_never_reach_the_boards(self):
        bus = can.Bus(interface="slcan", channel=self.sim.port, bitrate=250000, sleep_after_open=0)
        try:
            self.assertIn("rate=S5", self.sim.command("status"))
            bus.send(can.Message(arbitration_id=can_id(STATUS_REQUEST, 0), is_extended_id=True, data=[0] * 8))
            # The adapter takes the frame ("Z") but the boards never hear it.
            until = time.monotonic() + 10
            while "frame lost" not in self.sim.log_text() and time.monotonic() < until:
                self.sim.command("echo mark")
            self.assertIn("frame lost", self.sim.log_text())
            self.assertIsNone(bus.recv(0.2))
        finally:
            bus.shutdown()


if __name__ == "__main__":
    SIM = sys.argv.pop(1)
    unittest.main(verbosity=2)
