"""XDMCP end to end: the server asks Debian's xdm to manage it (-query,
-broadcast, -indirect through a forwarding chooser), xdm connects with the
cookie it sent, its greeter shows on the monitor, a user typed in through
the keyboard logs in and the session's client appears, and the end of the
session terminates (-once) or resets the server, which then asks again.  A
scripted manager and a forger show that packets from anyone but the
manager change nothing; a UDP port another program holds is logged."""

import os
import pwd
import re
import secrets
import shutil
import subprocess
import tempfile
from collections import Counter

import pytest
from Xlib import X, display

from monitor_picture import watch
import xdmcp_peers as x
from xdmcp_peers import Peer, PortShift, Xdm


@pytest.fixture
def shift():
    s = PortShift()
    yield s
    s.release()


@pytest.fixture
def xdm(tmp_path, shift):
    manager = Xdm(tmp_path / "xdm", shift)
    yield manager
    manager.stop()


def start_display(corvane, shift, *args):
    return corvane(args=["-audit", "2", *args], config=x.CONFIG, env=shift.env(), wait_for_port=False)


COOKIE_ADMISSION = re.compile(r"client (\d+) connected from IP 127\.0\.0\.1 port \d+\n  Auth name: MIT-MAGIC-COOKIE-1")


def admissions(server):
    return COOKIE_ADMISSION.findall(server.log())


def wait_for_management(server, count=1):
    """Waits until xdm has connected with its cookie count times."""
    assert server.wait_for_log("Auth name: MIT-MAGIC-COOKIE-1"), server.output()
    if count > 1:
        assert wait_until(lambda: len(admissions(server)) >= count or not server.running()), server.output()
        assert len(admissions(server)) >= count, server.output()


def wait_until(condition, timeout=60.0):
    import time
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.05)
    return condition()


def end_of_session_terminates(server, xdm):
    """The session's end, by xdm or by the test ending it, terminates a -once server."""
    wait_until(lambda: (xdm.end_sessions(), not server.running())[1])
    assert server.wait(timeout=30) == 0, server.output()
    assert "XDMCP fatal error" not in server.log()


def test_query_is_managed_by_xdm_and_one_session_terminates(corvane, shift, xdm):
    server = start_display(corvane, shift, "-query", x.XDM_ADDRESS, "-once")
    wait_for_management(server)
    # No host is on the access list: only the cookie xdm was given in Accept
    # lets it in.
    assert "rejected" not in server.log()
    end_of_session_terminates(server, xdm)


def test_without_once_the_end_of_the_session_resets_and_xdm_manages_again(corvane, shift, xdm):
    server = start_display(corvane, shift, "-query", x.XDM_ADDRESS)
    wait_for_management(server)

    def managed_again():
        # The first session's client left, and after the reset xdm came back
        # with a new cookie: client numbers start again at 1.
        log = server.log()
        gone = log.find("client 1 disconnected")
        return gone >= 0 and COOKIE_ADMISSION.search(log, gone) is not None

    assert wait_until(lambda: (xdm.end_sessions(), managed_again() or not server.running())[1]), server.output()
    assert server.running(), server.output()
    assert managed_again(), server.output()


def test_broadcast_finds_xdm(corvane, shift, xdm):
    server = start_display(corvane, shift, "-broadcast", "-once")
    wait_for_management(server)
    end_of_session_terminates(server, xdm)


def test_indirect_follows_the_chooser_to_xdm(corvane, shift, xdm):
    chooser = Peer(shift, "127.0.0.3")
    try:
        server = start_display(corvane, shift, "-indirect", "127.0.0.3", "-once")
        query = chooser.expect(x.INDIRECT_QUERY)
        assert query["authentication_names"] == []
        # The chooser's pick is xdm: the query is forwarded there, and xdm
        # answers the display itself.
        forward = (x.array8(bytes([127, 0, 0, 2])) + x.array8(x.card16(shift.port)) + b"\0")
        chooser.send(x.FORWARD_QUERY, forward, to=(x.XDM_ADDRESS, shift.port))
        wait_for_management(server)
        end_of_session_terminates(server, xdm)
    finally:
        chooser.close()


def test_request_and_manage_as_a_manager_sees_them(corvane, shift):
    manager = Peer(shift, "127.0.0.3")
    try:
        server = start_display(corvane, shift, "-query", "127.0.0.3", "-class", "Kiosk", "-displayID", "PC-7")
        assert manager.expect(x.QUERY) == {"authentication_names": []}
        manager.send(x.WILLING, x.willing())
        request = manager.expect(x.REQUEST)
        assert request == {"display": server.display_number, "types": [0], "addresses": [bytes([127, 0, 0, 2])],
                           "authentication_name": b"", "authentication_data": b"",
                           "authorization_names": [b"MIT-MAGIC-COOKIE-1"], "display_id": b"PC-7"}
        manager.send(x.ACCEPT, x.accept(0x5E55, b"K" * 16))
        assert manager.expect(x.MANAGE) == {"session": 0x5E55, "display": server.display_number, "class": b"Kiosk"}
        server.stop()
    finally:
        manager.close()


def test_forged_packets_change_nothing(corvane, shift):
    """A forger on another address sends every packet the manager could, in
    each state of the exchange; each time the manager's own packet that
    follows is the one acted on."""
    manager = Peer(shift, "127.0.0.3")
    forger = Peer(shift, "127.0.0.4")
    cookie, forged_cookie = b"C" * 16, b"F" * 16
    forged_session = 666

    def forge_everything():
        forger.send(x.WILLING, x.willing())
        forger.send(x.UNWILLING, x.array8(b"forger") + x.array8(b"no"))
        forger.send(x.ACCEPT, x.accept(forged_session, forged_cookie))
        forger.send(x.DECLINE, x.array8(b"declined") + x.array8(b"") + x.array8(b""))
        for session in (forged_session, 777, 778):
            forger.send(x.REFUSE, x.card32(session))
            forger.send(x.FAILED, x.card32(session) + x.array8(b"failed"))
            forger.send(x.ALIVE, bytes([0]) + x.card32(session))

    try:
        server = start_display(corvane, shift, "-query", "127.0.0.3", "-once")
        manager.expect(x.QUERY)
        forge_everything()
        manager.send(x.WILLING, x.willing())
        manager.expect(x.REQUEST)
        forge_everything()
        manager.send(x.ACCEPT, x.accept(777, cookie))
        assert manager.expect(x.MANAGE)["session"] == 777
        forge_everything()
        # The manager's own Refuse asks for a new Request.
        manager.send(x.REFUSE, x.card32(777))
        manager.expect(x.REQUEST)
        manager.send(x.ACCEPT, x.accept(778, cookie))
        assert manager.expect(x.MANAGE)["session"] == 778
        assert forger.nothing_waiting()
        # The forged cookie was never installed; the manager's admits the
        # session's first client.
        refused, admitted = x.connect(server.port, forged_cookie)
        refused.close()
        assert not admitted
        session, admitted = x.connect(server.port, cookie)
        assert admitted
        forge_everything()
        # Each round trip takes at least one pass of the wait loop, and each
        # pass reads one datagram: the forged ones are all read by now.
        for _ in range(30):
            x.round_trip(session)
        assert server.running()
        assert manager.nothing_waiting()
        session.close()
        # The session's end is the manager's: -once terminates.
        assert server.wait(timeout=30) == 0, server.output()
        assert "XDMCP fatal error" not in server.log()
    finally:
        manager.close()
        forger.close()


def greeter_window(d, timeout=60.0):
    """(x, y, width, height, border) of the first large window viewable on
    the root, once there is one; None if none comes."""
    found = [None]

    def mapped():
        for w in d.screen().root.query_tree().children:
            g = w.get_geometry()
            if g.width >= 200 and g.height >= 100 and w.get_attributes().map_state == X.IsViewable:
                found[0] = (g.x, g.y, g.width, g.height, g.border_width)
                return True
        return False

    wait_until(mapped, timeout)
    return found[0]


def greeter_faults(width, rgb, box, pointer):
    """What is wrong with the greeter's picture: its inside is one solid
    colour with ink in at least two bands of rows (the title and the prompt;
    its frame and the pointer's cursor do not count), its border a colour
    unlike it, and the root's pattern shows above it."""
    x0, y0, w, h, border = box
    pixel = lambda x, y: rgb[(y * width + x) * 3:(y * width + x) * 3 + 3]
    height = len(rgb) // (3 * width)
    # The screen cuts the window where it reaches past an edge.
    inside = [(x, y) for y in range(max(y0 + border, 0), min(y0 + border + h, height))
              for x in range(max(x0 + border, 0), min(x0 + border + w, width))]
    colours = Counter(pixel(x, y) for x, y in inside)
    background, solid = colours.most_common(1)[0]
    faults = []
    if solid < 0.8 * len(inside):
        faults.append(("not solid", solid, len(inside)))
    px, py = pointer
    # The greeter draws a frame along its edges; the ink that counts lies
    # within it.
    within = lambda x, y: x0 + 8 <= x < x0 + w - 8 and y0 + 8 <= y < y0 + h - 8
    ink_rows = sorted({y for x, y in inside if pixel(x, y) != background and within(x, y)
                       and not (abs(x - px) < 32 and abs(y - py) < 32)})
    bands = sum(1 for i, y in enumerate(ink_rows) if i == 0 or y > ink_rows[i - 1] + 1)
    if bands < 2:
        faults.append(("ink bands", bands))
    if border and pixel(x0 + border + w // 2, y0) == background:
        faults.append("no border")
    if y0 > 0 and len({pixel(x, y0 - 1) for x in range(max(x0, 0), min(x0 + w, width))}) < 2:
        faults.append("no root pattern above")
    return faults


def test_xdms_greeter_appears_on_the_monitor(corvane, shift, xdm):
    # -ac lets the test's own client in beside xdm's to ask where the
    # greeter's window is.
    server = corvane(args=["-audit", "2", "-query", x.XDM_ADDRESS, "-once", "-ac"], config=x.CONFIG,
                     env=dict(shift.env(), CORVANE_MONITOR="monitor.png"), wait_for_port=False)
    wait_for_management(server)
    d = display.Display("%s:%d" % (x.DISPLAY_ADDRESS, server.display_number))
    try:
        box = greeter_window(d)
        assert box is not None, server.output() + xdm.log()
        pointer = d.screen().root.query_pointer()
        faults = watch(server, lambda width, rgb: greeter_faults(width, rgb, box, (pointer.root_x, pointer.root_y)),
                       xdm.process)
        assert not faults, faults
    finally:
        d.close()
    end_of_session_terminates(server, xdm)


def test_a_udp_port_another_program_holds_is_logged_with_its_address(corvane, shift):
    holder = Peer(shift, x.DISPLAY_ADDRESS)  # the display's own address and port
    try:
        server = start_display(corvane, shift, "-query", x.XDM_ADDRESS, "-once")
        line = "UDP port 177 on %s cannot be had (host port %d): Address already in use" % (x.DISPLAY_ADDRESS,
                                                                                             shift.port)
        assert server.wait_for_log(line), server.output()
    finally:
        holder.close()


# Scan codes (set 1) of the keys a test user's name and password are typed with.
SCAN_CODES = dict(zip("1234567890", range(0x02, 0x0C)), **dict(zip("qwertyuiop", range(0x10, 0x1A))),
                  **dict(zip("asdfghjkl", range(0x1E, 0x27))), **dict(zip("zxcvbnm", range(0x2C, 0x33))))
RETURN = 0x1C


def typed(text):
    """Input script lines that type the text and press Return."""
    codes = [SCAN_CODES[c] for c in text] + [RETURN]
    return "".join("scan %02x\nscan %02x\nsleep 20\n" % (code, code | 0x80) for code in codes)


@pytest.fixture
def test_user():
    """A user of this machine to log in as, made for the test and removed
    after it: a name of its own, a random password, a home directory that
    holds the session script (xdm runs it as the user)."""
    if os.geteuid() != 0:
        pytest.skip("logging in through xdm needs root: xdm checks the password and starts the session as the user")
    name = "cvl%d" % os.getpid()
    password = "".join(secrets.choice("abcdefghijklmnopqrstuvwxyz0123456789") for _ in range(12))
    home = tempfile.mkdtemp(prefix="cvlogin", dir="/tmp")
    subprocess.run(["useradd", "--no-create-home", "--home-dir", home, "--shell", "/bin/sh", name], check=True)
    try:
        entry = pwd.getpwnam(name)
        os.chown(home, entry.pw_uid, entry.pw_gid)
        subprocess.run(["chpasswd"], input="%s:%s\n" % (name, password), text=True, check=True)
        session = os.path.join(home, "Xsession")
        with open(session, "w") as f:
            f.write('#!/bin/sh\nxprop -root -f CORVANE_SESSION 8s -set CORVANE_SESSION "$USER"\nexec xlogo\n')
        os.chmod(session, 0o755)
        yield name, password, home, session
    finally:
        subprocess.run(["userdel", name], check=False)
        shutil.rmtree(home, ignore_errors=True)


def test_a_user_logs_in_through_the_greeter_and_the_session_appears(corvane, shift, tmp_path, test_user):
    name, password, home, session = test_user
    xdm = Xdm(tmp_path / "xdm", shift, session=session, user_auth_dir=home)
    script = tmp_path / "input.txt"
    script.write_text("")
    try:
        server = corvane(args=["-audit", "2", "-query", x.XDM_ADDRESS, "-once", "-ac"], config=x.CONFIG,
                         env=dict(shift.env(), CORVANE_INPUT=str(script)), wait_for_port=False)
        wait_for_management(server)
        d = display.Display("%s:%d" % (x.DISPLAY_ADDRESS, server.display_number))
        assert greeter_window(d) is not None, server.output() + xdm.log()
        with open(script, "a") as f:
            f.write(typed(name) + typed(password))
        atom = d.intern_atom("CORVANE_SESSION")

        def logged_in():
            value = d.screen().root.get_full_property(atom, X.AnyPropertyType)
            return value is not None and value.value == name.encode()

        assert wait_until(logged_in, 30), xdm.log()
        # The session's own client shows: xlogo's window, run as the user.
        assert wait_until(lambda: any(w.get_wm_class() == ("xlogo", "XLogo")
                                      for w in d.screen().root.query_tree().children), 30), xdm.log()
        d.close()
        end_of_session_terminates(server, xdm)
    finally:
        xdm.stop()
