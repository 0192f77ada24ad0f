#!/usr/bin/env python3
"""The tests' Firebird server (scripts/fb-server.sh) listens on the loopback address alone:
every listening socket on its port, IPv4 and IPv6, as the kernel lists them."""
import os
import unittest


def listeners(port):
    """(family, address) of every socket listening on `port`, from /proc/net/tcp and tcp6."""
    found = []
    for family, path in (("ipv4", "/proc/net/tcp"), ("ipv6", "/proc/net/tcp6")):
        try:
            with open(path, encoding="ascii") as f:
                lines = f.readlines()[1:]
        except FileNotFoundError:
            continue
        for line in lines:
            fields = line.split()
            local, state = fields[1], fields[3]
            address, port_hex = local.split(":")
            if state == "0A" and int(port_hex, 16) == port:  # 0A: LISTEN
                found.append((family, address))
    return found


def is_loopback(family, address):
    if family == "ipv4":
        # the address in the host's byte order (little-endian here): 127.x.x.x ends in 7F
        return bytes.fromhex(address)[::-1][0] == 127
    # ::1, or an IPv4-mapped 127.x.x.x
    raw = bytes.fromhex(address)
    words = b"".join(raw[i:i + 4][::-1] for i in range(0, 16, 4))
    return words == bytes(15) + b"\x01" or (words[:12] == bytes(10) + b"\xff\xff" and words[12] == 127)


class LoopbackOnly(unittest.TestCase):
    def test_every_listener_of_the_server_port_is_loopback(self):
        server = os.environ.get("VELMARO_FB_SERVER", "")
        if not server:
            self.skipTest("no test server named (VELMARO_FB_SERVER)")
        port = int(server.rsplit("/", 1)[1]) if "/" in server else 3050
        found = listeners(port)
        self.assertTrue(found, "nothing listens on port %d" % port)
        outside = [f for f in found if not is_loopback(*f)]
        self.assertEqual(outside, [], "the server listens beyond the loopback address")

    def test_address_decoding(self):
        cases = [
            (("ipv4", "0100007F"), True),   # 127.0.0.1
            (("ipv4", "0200007F"), True),   # 127.0.0.2
            (("ipv4", "00000000"), False),  # 0.0.0.0
            (("ipv4", "0100A8C0"), False),  # 192.168.0.1
            (("ipv6", "00000000000000000000000001000000"), True),   # ::1
            (("ipv6", "00000000000000000000000000000000"), False),  # ::
            (("ipv6", "0000000000000000FFFF00000100007F"), True),   # ::ffff:127.0.0.1
            (("ipv6", "0000000000000000FFFF00000100A8C0"), False),  # ::ffff:192.168.0.1
        ]
        for (family, address), want in cases:
            with self.subTest(address=address):
                self.assertEqual(is_loopback(family, address), want)


if __name__ == "__main__":
    unittest.main()
