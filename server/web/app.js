// The network's page: every station's current flight on the map, the
// chosen flight's plots, all kept live by the server's event stream.
// Texts from stations go into the page only as text (textContent), never
// as markup.
'use strict';

const state = {
  stations: new Map(),   // index -> {info, row, marker, flightId}
  flights: new Map(),    // id -> {station, track: [[t, lat, lon, h]], line, head, loading, again}
  selected: null,        // station index
  detail: {loading: false, again: false},
  tileUrl: '',
};

const SKEW = 35; // degrees C of shift per unit of ln(p0/p) on the skew-T

function el(tag, text, cls) {
  const e = document.createElement(tag);
  if (text !== undefined && text !== null) e.textContent = String(text);
  if (cls) e.className = cls;
  return e;
}

async function getJSON(url) {
  const r = await fetch(url, {cache: 'no-store'});
  if (!r.ok) throw new Error(url + ': ' + r.status);
  return r.json();
}

function timeText(ms) {
  if (!ms) return '';
  return new Date(ms).toISOString().substring(11, 19) + ' UTC';
}

// ---- map ------------------------------------------------------------------

const map = L.map('map', {zoomControl: true, attributionControl: false, preferCanvas: true});
map.setView([55, 37], 4);
const gridLayer = L.layerGroup().addTo(map);

// Without a tile server the map still needs bearings: a graticule with its
// degrees, redrawn for the view.
function drawGrid() {
  gridLayer.clearLayers();
  const b = map.getBounds();
  const span = Math.max(b.getNorth() - b.getSouth(), b.getEast() - b.getWest());
  const step = span > 60 ? 10 : span > 20 ? 5 : span > 6 ? 1 : span > 2 ? 0.5 : 0.1;
  const style = {color: '#8fa3b8', weight: 1, opacity: 0.6, interactive: false};
  const s = Math.floor(b.getSouth() / step) * step, n = Math.ceil(b.getNorth() / step) * step;
  const w = Math.floor(b.getWest() / step) * step, e = Math.ceil(b.getEast() / step) * step;
  for (let lat = s; lat <= n; lat += step) {
    L.polyline([[lat, w], [lat, e]], style).addTo(gridLayer);
    L.marker([lat, b.getWest()], {interactive: false, icon: L.divIcon({className: 'grid-label', html: '', iconSize: null})})
      .addTo(gridLayer).getElement().textContent = lat.toFixed(step < 1 ? 1 : 0) + '°';
  }
  for (let lon = w; lon <= e; lon += step) {
    L.polyline([[s, lon], [n, lon]], style).addTo(gridLayer);
    L.marker([b.getSouth(), lon], {interactive: false, icon: L.divIcon({className: 'grid-label', html: '', iconSize: null})})
      .addTo(gridLayer).getElement().textContent = lon.toFixed(step < 1 ? 1 : 0) + '°';
  }
}
map.on('moveend', drawGrid);

// ---- stations -------------------------------------------------------------

function stationRow(info) {
  const tr = el('tr');
  tr.id = 'station-' + info.index;
  tr.dataset.station = info.index;
  tr.append(el('td', info.index), el('td', info.name || info.wigos || ''), el('td', '0', 'points'),
            el('td', '', 'height'), el('td', '', 'updated'));
  tr.addEventListener('click', () => select(info.index));
  document.querySelector('#stations tbody').append(tr);
  return tr;
}

function addStation(info) {
  let st = state.stations.get(info.index);
  if (!st) {
    st = {info, row: stationRow(info), marker: null, flightId: null};
    state.stations.set(info.index, st);
  }
  const lat = info.latitude ?? info.flight?.latitude, lon = info.longitude ?? info.flight?.longitude;
  if (lat !== undefined && lon !== undefined && !st.marker) {
    st.marker = L.circleMarker([lat, lon], {radius: 6, color: '#23395d', fillColor: '#fff', fillOpacity: 1, weight: 2})
      .addTo(map).on('click', () => select(info.index));
    st.marker.bindTooltip(info.index + (info.name ? ' ' + info.name : ''), {permanent: false});
  }
  return st;
}

function flightOf(id, station) {
  let f = state.flights.get(id);
  if (!f) {
    f = {station, track: [], line: L.polyline([], {color: '#d32f2f', weight: 3}).addTo(map), head: null,
         loading: false, again: false};
    state.flights.set(id, f);
  }
  const st = state.stations.get(station);
  if (st && st.flightId !== id) {
    // A new flight of the station replaces its old track on the map.
    const old = st.flightId !== null ? state.flights.get(st.flightId) : null;
    if (old && old !== f) { map.removeLayer(old.line); if (old.head) map.removeLayer(old.head); }
    st.flightId = id;
  }
  return f;
}

async function loadTrack(id) {
  const f = state.flights.get(id);
  if (!f) return;
  if (f.loading) { f.again = true; return; }
  f.loading = true;
  try {
    do {
      f.again = false;
      const r = await getJSON('/api/track/' + id + '?from=' + f.track.length);
      if (r.from === f.track.length) for (const p of r.track) f.track.push(p);
      showTrack(id, f, r);
    } while (f.again);
  } catch (e) {
    console.warn(e);
  } finally {
    f.loading = false;
  }
}

function showTrack(id, f, summary) {
  const st = state.stations.get(f.station);
  const ll = f.track.filter(p => p[1] !== null).map(p => [p[1], p[2]]);
  f.line.setLatLngs(ll);
  if (ll.length) {
    const last = ll[ll.length - 1];
    if (!f.head) f.head = L.circleMarker(last, {radius: 4, color: '#d32f2f', fillOpacity: 1}).addTo(map);
    else f.head.setLatLng(last);
  }
  if (st && st.flightId === id) {
    st.row.querySelector('.points').textContent = String(f.track.length);
    const h = f.track.length ? f.track[f.track.length - 1][3] : null;
    st.row.querySelector('.height').textContent = h === null ? '' : Math.round(h).toString();
    st.row.querySelector('.updated').textContent = timeText(summary.updated);
  }
  document.body.dataset.trackPoints = String(totalPoints());
}

function totalPoints() {
  let n = 0;
  for (const f of state.flights.values()) n += f.track.length;
  return n;
}

// ---- the chosen flight ----------------------------------------------------

function makeChart(id, config) {
  config.options = Object.assign({animation: false, responsive: true, maintainAspectRatio: false, parsing: false,
                                  normalized: true, plugins: {legend: {display: true}}}, config.options || {});
  return new Chart(document.getElementById(id), config);
}

const charts = {
  height: makeChart('chart-height', {type: 'scatter', data: {datasets: [
      {label: 'Высота, м', data: [], showLine: true, pointRadius: 0, borderColor: '#1565c0'}]},
    options: {scales: {x: {title: {display: true, text: 'Время полёта, мин'}}, y: {title: {display: true, text: 'м'}}}}}),
  meteo: makeChart('chart-meteo', {type: 'scatter', data: {datasets: [
      {label: 'Температура, °C', data: [], showLine: true, pointRadius: 0, borderColor: '#c62828', xAxisID: 'x'},
      {label: 'Влажность, %', data: [], showLine: true, pointRadius: 0, borderColor: '#2e7d32', xAxisID: 'x2'}]},
    options: {scales: {x: {position: 'bottom', title: {display: true, text: '°C'}},
                       x2: {position: 'top', min: 0, max: 100, title: {display: true, text: '%'}, grid: {drawOnChartArea: false}},
                       y: {title: {display: true, text: 'Высота, м'}}}}}),
  wind: makeChart('chart-wind', {type: 'scatter', data: {datasets: [
      {label: 'Скорость, м/с', data: [], showLine: true, pointRadius: 2, borderColor: '#6a1b9a', xAxisID: 'x'},
      {label: 'Направление, °', data: [], showLine: false, pointRadius: 2, borderColor: '#ef6c00', xAxisID: 'x2'}]},
    options: {scales: {x: {position: 'bottom', min: 0, title: {display: true, text: 'м/с'}},
                       x2: {position: 'top', min: 0, max: 360, title: {display: true, text: '°'}, grid: {drawOnChartArea: false}},
                       y: {title: {display: true, text: 'Высота, м'}}}}}),
  skewt: makeChart('chart-skewt', {type: 'scatter', data: {datasets: []},
    options: {plugins: {legend: {display: false}},
              scales: {x: {min: -40, max: 40, title: {display: true, text: 'T, °C (скошенная)'}},
                       y: {type: 'logarithmic', reverse: true, min: 100, max: 1050,
                           title: {display: true, text: 'Давление, гПа'},
                           ticks: {callback: v => [1000, 850, 700, 500, 400, 300, 250, 200, 150, 100].includes(v) ? v : ''}}}}}),
};

function skewX(t, p) { return t + SKEW * Math.log(1000 / p); }

function isotherms() {
  const sets = [];
  for (let t = -100; t <= 40; t += 10) {
    sets.push({data: [{x: skewX(t, 1050), y: 1050}, {x: skewX(t, 100), y: 100}], showLine: true, pointRadius: 0,
               borderColor: t === 0 ? '#90a4ae' : '#dde3e8', borderWidth: 1});
  }
  return sets;
}

function showSkewT(levels) {
  const note = document.getElementById('skewt-note');
  if (!levels || !levels.length) {
    charts.skewt.data.datasets = [];
    note.textContent = 'Появится, когда придёт BUFR.';
    charts.skewt.update('none');
    return;
  }
  note.textContent = '';
  const temp = levels.filter(l => l[1] !== null).map(l => ({x: skewX(l[1], l[0]), y: l[0]}));
  const dew = levels.filter(l => l[2] !== null).map(l => ({x: skewX(l[2], l[0]), y: l[0]}));
  charts.skewt.data.datasets = isotherms().concat([
    {label: 'T', data: temp, showLine: true, pointRadius: 1, borderColor: '#c62828', borderWidth: 2},
    {label: 'Td', data: dew, showLine: true, pointRadius: 1, borderColor: '#2e7d32', borderWidth: 2}]);
  charts.skewt.update('none');
  document.body.dataset.skewtLevels = String(temp.length);
}

function showFlight(f) {
  charts.height.data.datasets[0].data = f.track.map(p => ({x: p[0] / 60, y: p[3]}));
  charts.meteo.data.datasets[0].data = f.meteo.map(m => ({x: m[2], y: m[1]}));
  charts.meteo.data.datasets[1].data = f.meteo.map(m => ({x: m[3], y: m[1]}));
  charts.wind.data.datasets[0].data = f.wind.map(w => ({x: w[2], y: w[0]}));
  charts.wind.data.datasets[1].data = f.wind.map(w => ({x: w[1], y: w[0]}));
  for (const c of [charts.height, charts.meteo, charts.wind]) c.update('none');
  showSkewT(f.skewt);
  const list = document.querySelector('#messages ul');
  list.replaceChildren();
  for (const m of f.messages) {
    const li = el('li');
    const a = el('a', m.kind + ' ' + (m.name || m.sha256.substring(0, 12)));
    a.href = '/api/message/' + m.sha256;
    li.append(a, el('span', ' ' + timeText(m.received)));
    list.append(li);
  }
  document.getElementById('flight-title').textContent =
    'Станция ' + f.station + ', пуск ' + new Date(f.started).toISOString().replace('T', ' ').substring(0, 16) +
    ' UTC, точек ' + f.points;
  document.body.dataset.selectedPoints = String(f.points);
}

async function loadDetail() {
  const st = state.selected && state.stations.get(state.selected);
  if (!st || st.flightId === null) return;
  const d = state.detail;
  if (d.loading) { d.again = true; return; }
  d.loading = true;
  try {
    do {
      d.again = false;
      showFlight(await getJSON('/api/flight/' + st.flightId));
    } while (d.again);
  } catch (e) {
    console.warn(e);
  } finally {
    d.loading = false;
  }
}

function select(index) {
  state.selected = index;
  for (const s of state.stations.values()) s.row.classList.toggle('selected', s.info.index === index);
  const st = state.stations.get(index);
  const f = st && st.flightId !== null ? state.flights.get(st.flightId) : null;
  if (f && f.track.length) map.fitBounds(f.line.getBounds().pad(0.5), {maxZoom: 11});
  loadDetail();
}

// ---- live -----------------------------------------------------------------

function connect() {
  const live = document.getElementById('live');
  const es = new EventSource('/api/events');
  es.onopen = () => { live.textContent = 'в эфире'; live.className = 'live on'; refreshAll(); };
  es.onerror = () => { live.textContent = 'нет связи'; live.className = 'live off'; };
  es.onmessage = (e) => {
    let ev;
    try { ev = JSON.parse(e.data); } catch (err) { return; }
    document.getElementById('updated').textContent = 'обновлено ' + timeText(ev.at);
    const st = state.stations.get(ev.station);
    if (!st) return;
    if (ev.type === 'track' && ev.flight) {
      flightOf(ev.flight, ev.station);
      loadTrack(ev.flight);
    }
    if (ev.station === state.selected) loadDetail();
  };
}

async function refreshAll() {
  const list = await getJSON('/api/stations');
  let first = null;
  for (const info of list) {
    addStation(info);
    if (info.flight) {
      flightOf(info.flight.id, info.index);
      loadTrack(info.flight.id);
      if (!first) first = info.index;
    }
  }
  if (!state.selected && first) select(first);
  else if (state.selected) loadDetail();
}

async function start() {
  try {
    const config = await getJSON('/api/config');
    if (config.tileUrl) L.tileLayer(config.tileUrl, {maxZoom: 18}).addTo(map);
  } catch (e) { console.warn(e); }
  const list = await getJSON('/api/stations');
  const points = [];
  for (const info of list) {
    addStation(info);
    const lat = info.latitude ?? info.flight?.latitude, lon = info.longitude ?? info.flight?.longitude;
    if (lat !== undefined && lon !== undefined) points.push([lat, lon]);
  }
  if (points.length === 1) map.setView(points[0], 9);
  else if (points.length > 1) map.fitBounds(L.latLngBounds(points).pad(0.2));
  drawGrid();
  connect();
}

start();
