"""SYNC through the real binary: xdpyinfo reports it; raw clients in both byte orders list the
system counters, make counters and alarms and get AlarmNotify when another
client changes a counter; Await holds a client's later requests back until
a condition holds or its counter goes; an alarm on SERVERTIME wakes the
idle server when it is due."""

import subprocess

import pytest

from x_extensions import Extension
from x_wire import RawClient

(INITIALIZE, LIST_SYSTEM_COUNTERS, CREATE_COUNTER, SET_COUNTER, CHANGE_COUNTER, QUERY_COUNTER, DESTROY_COUNTER,
 AWAIT, CREATE_ALARM, CHANGE_ALARM, QUERY_ALARM, DESTROY_ALARM, SET_PRIORITY, GET_PRIORITY) = range(14)
GET_INPUT_FOCUS = 43
BAD_VALUE, BAD_ACCESS, BAD_LENGTH = 2, 10, 16
ABSOLUTE, RELATIVE = 0, 1
POSITIVE_COMPARISON = 2
ALL_ALARM_VALUES = 0x1F  # counter, value type, value, test type, delta
EVENTS = 0x20

ORDERS = pytest.mark.parametrize("order", [b"l", b"B"], ids=["little-endian", "big-endian"])


def value(c, v):
    return c.pack("iI", v >> 32, v & 0xFFFFFFFF)


def int64(c, data):
    high, low = c.unpack("iI", data[:8])
    return high << 32 | low


def alarm_values(c, counter, value_type, v, delta):
    return (c.pack("II", counter, value_type) + value(c, v) + c.pack("I", POSITIVE_COMPARISON)
            + value(c, delta))


def alarm_notify(c, packet):
    """(alarm, counter value, alarm value, state)."""
    return c.unpack("I", packet[4:8])[0], int64(c, packet[8:16]), int64(c, packet[16:24]), packet[28]


def other_order(order):
    return b"B" if order == b"l" else b"l"


@ORDERS
def test_counters_and_alarms(server, order):
    c, other = RawClient(server, order), RawClient(server, other_order(order))
    sync, other_sync = Extension(c, "SYNC"), Extension(other, "SYNC")
    assert sync.call(INITIALIZE, c.pack("BB2x", 3, 0))[8:10] == bytes([3, 0])
    listing = sync.call(LIST_SYSTEM_COUNTERS)
    assert c.unpack("II", listing[4:12]) == (6, 1)
    server_time, = c.unpack("I", listing[32:36])
    assert int64(c, listing[36:44]) == 4 and listing[44:56] == c.pack("H", 10) + b"SERVERTIME"
    assert sync.error(SET_COUNTER, c.pack("I", server_time) + value(c, 0)) == (BAD_ACCESS, 0)

    counter = other.new_id()
    other_sync.call(CREATE_COUNTER, other.pack("I", counter) + value(other, 0xFFFFFFFF))
    alarm = c.new_id()
    sync.call(CREATE_ALARM, c.pack("II", alarm, ALL_ALARM_VALUES) + alarm_values(c, counter, RELATIVE, 1, 1))
    other_sync.call(CHANGE_COUNTER, other.pack("I", counter) + value(other, 1))
    assert int64(other, other_sync.call(QUERY_COUNTER, other.pack("I", counter))[8:16]) == 1 << 32
    events = [alarm_notify(c, e) for e in c.take_events(sync.first_event + 1)]
    assert events == [(alarm, 1 << 32, 1 << 32, 0)]
    query = sync.call(QUERY_ALARM, c.pack("I", alarm))
    assert c.unpack("II", query[8:16]) == (counter, ABSOLUTE) and int64(c, query[16:24]) == (1 << 32) + 1

    assert sync.error(QUERY_COUNTER, c.pack("I", counter + 1)) == (sync.first_error, counter + 1)
    assert sync.error(DESTROY_ALARM, c.pack("I", counter)) == (sync.first_error + 1, counter)
    assert sync.error(QUERY_ALARM, c.pack("II", alarm, 0))[0] == BAD_LENGTH
    sync.call(SET_PRIORITY, c.pack("Ii", counter, 5))
    assert c.unpack("i", sync.call(GET_PRIORITY, c.pack("I", counter))[8:12]) == (5,)

    # The alarm goes with its client, and the counter with its own.
    c.close()
    other_sync.call(DESTROY_COUNTER, other.pack("I", counter))
    assert other_sync.error(QUERY_COUNTER, other.pack("I", counter)) == (other_sync.first_error, counter)


@ORDERS
def test_await_holds_the_client_back_until_a_condition_holds(server, order):
    waiter, setter = RawClient(server, order), RawClient(server, other_order(order))
    sync, setter_sync = Extension(waiter, "SYNC"), Extension(setter, "SYNC")
    counters = [setter.new_id(), setter.new_id()]
    for counter in counters:
        setter_sync.call(CREATE_COUNTER, setter.pack("I", counter) + value(setter, 0))
    conditions = b"".join(waiter.pack("II", counter, ABSOLUTE) + value(waiter, 5) + waiter.pack("I", POSITIVE_COMPARISON)
                          + value(waiter, 0) for counter in counters)
    sync.send(AWAIT, conditions)
    query = sync.send(QUERY_COUNTER, waiter.pack("I", counters[1]))
    setter.call(GET_INPUT_FOCUS)
    setter_sync.call(SET_COUNTER, setter.pack("I", counters[1]) + value(setter, 3))
    setter_sync.call(SET_COUNTER, setter.pack("I", counters[1]) + value(setter, 7))
    # The event comes first: the query after the Await was not read before.
    packet = waiter.packet()
    assert packet[0] == sync.first_event and packet[1] == 0
    assert waiter.unpack("I", packet[4:8])[0] == counters[1]
    assert (int64(waiter, packet[8:16]), int64(waiter, packet[16:24])) == (5, 7)
    assert waiter.unpack("HB", packet[28:31]) == (0, 0)
    reply = waiter.packet()
    assert reply[0] == 1 and waiter.unpack("H", reply[2:4])[0] == query & 0xFFFF
    assert int64(waiter, reply[8:16]) == 7

    # A counter destroyed under an Await releases the client too.
    sync.send(AWAIT, conditions[:28])
    marker = waiter.send(GET_INPUT_FOCUS)
    # The setter's round trips give the server passes in which it reads the
    # Await, sent before them, so the counter goes under it.
    for _ in range(2):
        setter.call(GET_INPUT_FOCUS)
    setter_sync.call(DESTROY_COUNTER, setter.pack("I", counters[0]))
    packet = waiter.packet()
    assert packet[0] == sync.first_event and waiter.unpack("I", packet[4:8])[0] == counters[0]
    assert waiter.unpack("HB", packet[28:31]) == (0, 1)
    reply = waiter.packet()
    assert reply[0] == 1 and waiter.unpack("H", reply[2:4])[0] == marker & 0xFFFF


@ORDERS
def test_an_alarm_on_server_time_wakes_the_idle_server(server, order):
    c = RawClient(server, order)
    sync = Extension(c, "SYNC")
    listing = sync.call(LIST_SYSTEM_COUNTERS)
    server_time, = c.unpack("I", listing[32:36])
    now = int64(c, sync.call(QUERY_COUNTER, c.pack("I", server_time))[8:16])
    alarm = c.new_id()
    sync.call(CREATE_ALARM, c.pack("II", alarm, ALL_ALARM_VALUES) + alarm_values(c, server_time, RELATIVE, 40, 40))
    seen = []
    while len(seen) < 2:
        packet = c.packet()  # nothing else is asked: each packet is a wake-up
        assert packet[0] == sync.first_event + 1, packet[:4]
        seen.append(alarm_notify(c, packet))
    (first, counter1, value1, state1), (_, counter2, value2, state2) = seen
    assert first == alarm and state1 == state2 == 0
    assert value1 >= now + 40 and value2 == value1 + 40 * ((counter1 - value1) // 40 + 1)
    assert counter1 >= value1 and counter2 >= value2
    sync.call(DESTROY_ALARM, c.pack("I", alarm))


@pytest.mark.parametrize("flag", [0x80000000, 0xFFFFFFFF])
def test_the_alarm_events_flag_is_true_or_false(server, flag):
    c = RawClient(server)
    sync = Extension(c, "SYNC")
    alarm = c.new_id()
    assert sync.error(CREATE_ALARM, c.pack("III", alarm, EVENTS, flag)) == (BAD_VALUE, flag)
    sync.call(CREATE_ALARM, c.pack("III", alarm, EVENTS, 0))
    assert sync.error(CHANGE_ALARM, c.pack("III", alarm, EVENTS, flag)) == (BAD_VALUE, flag)
    assert sync.call(QUERY_ALARM, c.pack("I", alarm))[36] == 0


def test_xdpyinfo_reports_sync(server):
    out = subprocess.run(["xdpyinfo", "-display", server.display, "-ext", "SYNC"], capture_output=True,
                         text=True, timeout=30).stdout
    assert "SYNC version 3.0 opcode:" in out
    assert "system counters: 1" in out and "SERVERTIME  id:" in out and "resolution_lo: 4" in out
