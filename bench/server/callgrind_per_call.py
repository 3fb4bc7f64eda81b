#!/usr/bin/env python3
"""Instructions per call of the round trip's entry points, from callgrind files.

Each function's inclusive cost is divided by the number of times it was
called, so the figures do not depend on how many calls the benchmark made.
Usage: callgrind_per_call.py CLIENT_OUT SERVER_OUT...
"""
import re
import sys
from collections import defaultdict

DECODE_REQUEST = "net::DecodeRequest(std::basic_string_view<char, std::char_traits<char> >, net::MessageLimits const&, net::Request&)"
# (label, side, function as callgrind spells it up to its parameters, and the
# function whose calls count the requests; None: the function's own calls).
# A worker loop runs once, over every request: its cost goes per decoded request.
ENTRY_POINTS = [
    ("client: one call, all of it", "client", "net::TAppServer::Call(", None),
    ("client: request encoding", "client", "net::AppendRequest(", None),
    ("client: response decoding", "client", "net::DecodeResponse(std::basic_string_view<char, std::char_traits<char> >, net::MessageLimits const&, std::shared_ptr<void const>, net::Response&)", None),
    ("server: one request, all of it", "server", "srv::Server::WorkerLoop(srv::Server::Worker&)", DECODE_REQUEST),
    ("server: request decoding", "server", DECODE_REQUEST, None),
    ("server: response encoding", "server", "srv::Connection::Queue(", None),
]


def parse(path):
    """Inclusive cost and call count per function name (first event: Ir)."""
    names = {}
    self_cost = defaultdict(int)
    call_cost = defaultdict(int)
    calls = defaultdict(int)
    current = None
    pending_call = None  # (callee) whose next cost line is the call's inclusive cost

    def name_of(ref):
        m = re.match(r"\((\d+)\)(?: (.*))?", ref)
        if not m:
            return ref
        if m.group(2):
            names[m.group(1)] = m.group(2)
        return names.get(m.group(1), m.group(1))

    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("fn="):
                current = name_of(line[3:])
            elif line.startswith("cfn="):
                callee = name_of(line[4:])
            elif line.startswith("calls="):
                calls[callee] += int(line[6:].split()[0])
                pending_call = callee
            elif line and (line[0].isdigit() or line[0] in "+-*"):
                parts = line.split()
                cost = int(parts[1]) if len(parts) > 1 else 0
                if pending_call is not None:
                    if current != pending_call:  # a recursive call is in its own cost already
                        call_cost[current] += cost
                    pending_call = None
                elif current is not None:
                    self_cost[current] += cost
    inclusive = {n: self_cost[n] + call_cost[n] for n in set(self_cost) | set(call_cost)}
    return inclusive, calls


def matches(name, spelled):
    """A whole signature matches itself; one cut after "(" its overloads."""
    return name.startswith(spelled) if spelled.endswith("(") else name == spelled


def per_call(parsed, spelled, counted_by):
    total, count = 0, 0
    for inclusive, calls in parsed:
        for name, cost in inclusive.items():
            if matches(name, spelled):
                total += cost
        for name, n in calls.items():
            if matches(name, counted_by or spelled):
                count += n
    return total / count if count else float("nan"), count


def main():
    client = [parse(sys.argv[1])]
    servers = [parse(path) for path in sys.argv[2:]]
    for label, side, prefix, counted_by in ENTRY_POINTS:
        ir, n = per_call(client if side == "client" else servers, prefix, counted_by)
        print(f"{label:34s} {ir:7.0f} instructions per call ({n} calls)")


if __name__ == "__main__":
    main()
