"""A simulated flight as a station uploads it: the whole coordinate and meteo
texts of the run, growing by one line at a time, in the station's own form
encoding (RFC 3986, a space as %20)."""
import math
import urllib.parse
import urllib.request


def encode(value):
    return urllib.parse.quote(value, safe="-._~")


def form(content, index, hgt="4", lat="59.97", lon="30.30"):
    return "&".join(f"{k}={encode(v)}" for k, v in [
        ("content", content), ("fname", index), ("station_hgt", hgt),
        ("station_lat", lat), ("station_lon", lon)]).encode("ascii")


def post(url, body, timeout=10):
    req = urllib.request.Request(url, data=body, method="POST",
                                 headers={"User-Agent": "RequestManager 1.0",
                                          "Content-Type": "application/x-www-form-urlencoded"})
    with urllib.request.urlopen(req, timeout=timeout) as r:
        return r.status, r.read()


class Flight:
    """Ascent at 5 m/s, drifting with a wind that turns and grows with height."""

    def __init__(self, launch_range=150.0, launch_az=2.09, launch_el=0.03):
        self.crd = "%.2f\t%.2f\t%.2f\t%.2f\n" % (0, launch_range, launch_az, launch_el)
        self.tu = "%.2f\t%.2f\t%.2f\n" % (0, 15.0, 80.0)
        self.t = 0.0
        self.x = self.z = 0.0  # metres north, east

    def step(self, dt=11.0):
        self.t += dt
        h = 5.0 * self.t
        speed = 5 + h / 1000.0
        towards = math.radians(60 + h / 200.0)  # the direction the sonde drifts to
        self.x += speed * math.cos(towards) * dt
        self.z += speed * math.sin(towards) * dt
        ground = math.hypot(self.x, self.z)
        rng = math.hypot(ground, h)
        az = math.atan2(self.z, self.x) % (2 * math.pi)
        el = math.atan2(h, ground)
        self.crd += "%.0f\t%.0f\t%.3f\t%.3f\n" % (self.t, rng, az, el)
        self.tu += "%.0f\t%.2f\t%.1f\n" % (self.t, 15 - 0.0065 * h, max(5.0, 80 - h / 200.0))

    def upload(self, base, index):
        post(base + "/sonde/upc2.php", form(self.crd, index))
        post(base + "/sonde/upc2_tu.php", form(self.tu, index))
