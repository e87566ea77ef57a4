#!/usr/bin/env python3
"""The page in a real browser: Debian's headless Chromium through
chromedriver and Selenium. A simulated flight uploads to a real wexa-server;
the page must show the track growing without a reload, the station's name
as text (never as markup), and a screenshot is kept.

Environment: WEXA_SERVER_BINARY (the server), WEXA_SCREENSHOT (where the
picture goes; default server-page.png in the working directory)."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from simulated_flight import Flight  # noqa: E402

from selenium import webdriver  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

STATION = "26063"
NAME = "<b>Санкт-Петербург</b> & <script>x()</script>"


def main():
    binary = os.environ["WEXA_SERVER_BINARY"]
    shot = os.path.abspath(os.environ.get("WEXA_SCREENSHOT", "server-page.png"))
    work = tempfile.mkdtemp(prefix="wexa-page-")
    server = driver = None
    try:
        conf = os.path.join(work, "server.conf")
        with open(conf, "w", encoding="utf-8") as f:
            f.write("[server]\nlisten = 127.0.0.1\nport = 0\n"
                    f"[database]\nbackend = sqlite\npath = {work}/db.sqlite\n"
                    f"[station {STATION}]\nname = {NAME}\nlatitude = 59.97\nlongitude = 30.30\naltitude = 4\n"
                    "networks = 127.0.0.0/8\n"
                    "[station 27612]\nname = Москва\nlatitude = 55.75\nlongitude = 37.62\naltitude = 150\n")
        server = subprocess.Popen([binary, "--config", conf], stdout=subprocess.PIPE,
                                  stderr=open(os.path.join(work, "server.log"), "w"), text=True)
        line = server.stdout.readline()
        m = re.search(r"listening on (http://[^ ]+?)/ ", line)
        assert m, "server did not come up: " + line
        base = m.group(1)

        flight = Flight()
        for _ in range(5):
            flight.step()
        flight.upload(base, STATION)

        options = webdriver.ChromeOptions()
        options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
        for flag in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--user-data-dir=" + os.path.join(work, "profile"), "--window-size=1280,1350"]:
            options.add_argument(flag)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        driver = webdriver.Chrome(service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"),
                                  options=options)
        driver.get(base + "/")
        wait = WebDriverWait(driver, 10)
        points = lambda: int(driver.find_element(By.CSS_SELECTOR, f"#station-{STATION} .points").text or 0)
        wait.until(lambda d: points() == 6)
        wait.until(lambda d: d.find_element(By.ID, "live").text == "в эфире")

        # The track grows live, one upload after another, without a reload.
        seen = [points()]
        for _ in range(40):
            flight.step()
            flight.upload(base, STATION)
            want = len(flight.crd.splitlines())
            started = time.monotonic()
            WebDriverWait(driver, 5, poll_frequency=0.05).until(lambda d: points() == want)
            lag = time.monotonic() - started
            assert lag < 1.5, f"page followed the upload after {lag:.2f} s"
            seen.append(points())
        assert seen == sorted(seen) and seen[-1] == 46, seen
        # The chosen flight's plots follow too.
        wait.until(lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-selected-points") == "46")

        # The report's BUFR arrives: the skew-T is drawn from it.
        bufr = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "report", "tests", "data",
                            "niamey-61052-2016-04-02.bufr")
        with open(bufr, "rb") as f:
            req = urllib.request.Request(base + f"/sonde/message?station={STATION}&kind=BUFR&name=flight.bufr",
                                         data=f.read(), method="POST",
                                         headers={"Content-Type": "application/octet-stream"})
            with urllib.request.urlopen(req, timeout=10) as r:
                assert r.status == 200 and r.read().startswith(b"stored ")
        wait.until(lambda d: d.find_element(By.ID, "skewt-note").text == "")
        wait.until(lambda d: d.execute_script("return document.body.dataset.skewtLevels") not in (None, "0"))
        assert driver.find_elements(By.CSS_SELECTOR, "#messages li a")

        # The station's name is text on the page, never markup.
        name_cell = driver.find_element(By.CSS_SELECTOR, f"#station-{STATION} td:nth-child(2)")
        assert name_cell.text == NAME, name_cell.text
        assert not driver.find_elements(By.CSS_SELECTOR, "#stations b, #stations script")

        # Nothing asked for outside the server.
        entries = driver.execute_script("return performance.getEntriesByType('resource').map(e => e.name)")
        outside = [e for e in entries if not e.startswith(base)]
        assert not outside, outside
        logs = [e for e in driver.get_log("browser") if e.get("level") == "SEVERE"]
        assert not logs, logs

        # Chosen again, the map closes in on the flight's track.
        driver.find_element(By.CSS_SELECTOR, f"#station-{STATION}").click()
        time.sleep(0.5)  # the map's move and the last chart update painted
        driver.save_screenshot(shot)
        print("screenshot:", shot)
        print("1 passed, 0 failed")
        return 0
    finally:
        if driver:
            driver.quit()
        if server:
            server.terminate()
            try:
                server.wait(15)
            except subprocess.TimeoutExpired:
                server.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
