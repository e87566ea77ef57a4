#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target: real messages and files as the
station receives them. Targets that read parameters take them from the end of
the input (libFuzzer's FuzzedDataProvider), so those seeds get a trailer that
encodes the parameters the way the provider reads them back."""
import hashlib
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


class Trailer:
    """Parameters in the order the target consumes them; bytes() gives the
    trailer to append to the message (the provider reads from the end)."""

    def __init__(self):
        self.groups = []

    def integral(self, value, low, high):
        span = high - low
        count = 0
        while count < 8 and (span >> (8 * count)) > 0:
            count += 1
        raw = value - low
        # The first byte read (the last of the input) is the most significant.
        self.groups.append(bytes((raw >> (8 * i)) & 0xFF for i in range(count)))
        return self

    def boolean(self, value):
        return self.integral(int(value), 0, 255)

    def probability(self, p):
        return self.integral(round(p * (2**32 - 1)), 0, 2**32 - 1)

    def bytes(self):
        return b"".join(reversed(self.groups))


def write(target, name, data):
    directory = os.path.join(HERE, target)
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, name), "wb") as f:
        f.write(data)


def samples(values):
    return b"".join(struct.pack("<i", v) for v in values)


def telemetry(messages, in_flight=False, elapsed_ms=0, coefficients=0):
    """Deliveries of one run and the station context, as the telemetry targets
    read them: cuts and their lengths, coefficient set, elapsed time, flight."""
    stream = b"".join(messages)
    t = Trailer().boolean(in_flight).integral(elapsed_ms, -2**31, 2**31 - 1)
    t.integral(coefficients, 0, 3).integral(len(messages) - 1, 0, 7)
    for m in messages[:-1]:
        t.integral(len(m), 0, 65535)
    return stream + t.bytes()


def main():
    # Angle reports: the worked example, signs, left alignment, a marker other
    # than 1, two reports in one delivery, a report with its line end.
    example = b"  -30  600 54001680.00 0.12-0.05 1.851"
    write("fuzz_angle_report", "example", example)
    write("fuzz_angle_report", "explicit_signs", b"+0030-1800+5400+1680.0+0.12-0.05+1.851")
    write("fuzz_angle_report", "left_aligned", b"30   600  5400 1680   0.12 -0.051.85 0")
    write("fuzz_angle_report", "two_reports", example + b"  100  900 10001690.00 0.00 0.00 3.000")
    write("fuzz_angle_report", "line_end", example + b"\r\n")
    write("fuzz_angle_report", "over_a_turn", b"  600  60021300 1680.00 0.12-0.05 1.851")

    # Range messages: range only, a full profile, a partial profile.
    write("fuzz_range_message", "range_only", b"  5000")
    write("fuzz_range_message", "full_profile", b"012345" + samples(i * 1000 - 7 for i in range(400)))
    write("fuzz_range_message", "hundred_samples", b"  9000" + samples(i * 10 for i in range(100)))
    write("fuzz_range_message", "negative_samples", b"  9000" + samples([-1, -2**31, 2**31 - 1]))
    write("fuzz_range_message", "short", b"123")

    # Frequency telemetry: a measurement cycle 1, 2, H, in flight and not.
    cycle = [b"1  1000.0  1000.0", b"2  1000.0  1000.0", b"H  1000.0  1000.0"]
    write("fuzz_telemetry_freq", "cycle_ground", telemetry(cycle))
    write("fuzz_telemetry_freq", "cycle_in_flight", telemetry(cycle + cycle, True, 600000))
    write("fuzz_telemetry_freq", "late_in_flight", telemetry(cycle, True, 1001000, 1))
    write("fuzz_telemetry_freq", "zero_terminated", telemetry([b"1  1000.0  1000.0\0junk", b"2 999.5 1001.25\0"]))

    # Tagged-text telemetry: fields ended by zero bytes.
    write("fuzz_telemetry_tagged", "both_fields", telemetry([b"T1 -12.5x\0H1 45.0x\0"]))
    write("fuzz_telemetry_tagged", "humidity_first", telemetry([b"H1 45.0x\0T1 -12.5x\0"], True, 5000))
    write("fuzz_telemetry_tagged", "two_deliveries", telemetry([b"T1 5x\0", b"H1 150x\0"], True, 10))

    # Token-stream telemetry: spaced tokens, tokens run together, split tokens.
    write("fuzz_telemetry_tokens", "spaced", telemetry([b"T1 -12.5 H1 45.0 "]))
    write("fuzz_telemetry_tokens", "run_together", telemetry([b"T1-12.5H1 45.0"]))
    write("fuzz_telemetry_tokens", "split_number", telemetry([b"T1 -1", b"2.5 H1 4", b"5.0 "], True, 120000))
    write("fuzz_telemetry_tokens", "split_tag", telemetry([b"T", b"1 -12.5 ", b"H", b"1 60 "]))
    write("fuzz_telemetry_tokens", "zero_bytes", telemetry([b"T1 -1\0" b"2.5 \0H1 33.3 "]))

    # settings.xml: the example station's file, a bare root, and duplicates.
    with open(os.path.join(ROOT, "station", "settings.xml"), "rb") as f:
        write("fuzz_settings_xml", "station", f.read())
    write("fuzz_settings_xml", "bare_root", b"<Config/>")
    write("fuzz_settings_xml", "sections_twice",
          b'<?xml version="1.0" encoding="UTF-8"?>\n<Config>\n'
          b' <Zond A="1" B="2" C="3" R1="4" R2="5" K="6" N="7" M="8"/>\n'
          b' <Station telemetryEnabled="0" north="1.5" vangleshift="-0.25" overStationAngle="96.5"/>\n'
          b' <CommonOptions telemetryEnabled="1" indicatorType="1"/>\n'
          b' <Zond A="\xd0\xb0" B="&amp;" C="&quot;"/>\n'
          b' <Meteo temperature="-5,2" cloudiness="32500"/>\n'
          b'</Config>\n')

    write("fuzz_settings_xml", "latin1_declared",
          b'<?xml version="1.0" encoding="ISO-8859-1"?>\n<Config>\n'
          b' <Station index="\xe9" latitude="&#x430;&#xd;&#x9;x"/>\n'
          b' <Meteo cloudiness="&lt;&gt;&amp;&apos;"/>\n'
          b'</Config>\n')

    # sondes.ini: the example catalogue, continuation lines and odd numbers.
    # The first four bytes of the input are the selected type (read from the
    # end, so the trailer goes last).
    with open(os.path.join(ROOT, "station", "sondes.ini"), "rb") as f:
        catalogue = f.read()
    selected = lambda n: Trailer().integral(n, -2**31, 2**31 - 1).bytes()
    write("fuzz_sondes_ini", "station", catalogue + selected(1))
    write("fuzz_sondes_ini", "odd_values",
          b"\xef\xbb\xbf[sonde0]\nname = A\n  continued\nFMCode = 0x17\nindex=010\nProcType = -2\n"
          b"TelemetryRateMeteo = 1e400\nL616Code = \"\"\"\n[Sonde1]\nName: B ; comment\nName = again\n"
          b"[Sonde3]\nName = gap\n" + selected(0))


def reply(a, elevation_command, vangle_shift, freq_code, flags, raw, window):
    """Values of the formatter target, each drawn from its usual range."""
    t = Trailer()
    t.boolean(True).integral(a, -1200, 12000)
    t.boolean(True).integral(elevation_command, -12000, 120000)
    t.boolean(True).integral(freq_code, -10, 1000010)
    t.boolean(True).probability((vangle_shift + 60.0) / 120.0)
    for flag in flags:
        t.boolean(flag == "1")
    t.boolean(raw).boolean(True).integral(window, -1000, 10000)
    return t.bytes()


def formatter_seeds():
    write("fuzz_formatters", "lock_on", reply(-30, 2400, 0.0, 14800, "01000", False, 60))
    write("fuzz_formatters", "negative_e", reply(600, 1000, 0.0, 14800, "10001", True, 1234))
    write("fuzz_formatters", "negative_command", reply(5, -100, 0.0, 14800, "00000", False, 6600))
    write("fuzz_formatters", "four_digit_e", reply(0, -10, -31.0, 14950, "00100", True, 0))
    write("fuzz_formatters", "limits", reply(-600, 5400, 0.5, 14650, "11111", False, 9999))


def input_seeds():
    """The integrity manifest, the archive directory and the data server's
    reply."""
    digest = hashlib.sha256(b"x").hexdigest().encode()
    # The path comes first, ended by a backslash and one more byte.
    write("fuzz_integrity_manifest", "listed",
          b"sondes.ini\\;" + digest + b"  services/anglesvc\n" + digest + b" *sondes.ini\r\n")
    write("fuzz_integrity_manifest", "not_listed", b"../sondes.ini\\;" + digest + b"  sondes.ini\n")
    for name, stored, year, month in (("rolled_over", b"/home/op/archive/2024/11", 2026, 12),
                                      ("current", b"/home/op/archive/2026/12", 2026, 12),
                                      ("no_date", b"/home/op/archive", 2026, 1)):
        write("fuzz_archive_path", name, stored + Trailer().integral(year, 1, 9999).integral(month, 1, 12).bytes())
    for name, reply in (("length", b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"),
                        ("chunked", b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n"),
                        ("continue", b"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.0 500 Oops\r\n\r\nbody to the close")):
        write("fuzz_upload_reply", name,
              reply + Trailer().integral(4096, 1, 4096).integral(4096, 0, 4096).integral(0, 0, 7).bytes())


if __name__ == "__main__":
    formatter_seeds()
    input_seeds()
    main()
