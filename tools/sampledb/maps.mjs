// Draws one 640x378 map per country as SVG: the country in red among its neighbours (sand) and
// the rest of the land (pale grey) on a blue sea, from Natural Earth boundaries (world-atlas 50m).
// Usage: node maps.mjs countries.json OUT_DIR   (with world-atlas, topojson-client, d3-geo on NODE_PATH)
import { createRequire } from 'node:module';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';

const require = createRequire(path.join(process.env.NODE_PATH.split(':')[0], 'x.js'));
const { feature, neighbors } = require('topojson-client');
const d3 = require('d3-geo');
const world = require('world-atlas/countries-50m.json');

const [countriesFile, outDir] = process.argv.slice(2);
const countries = JSON.parse(readFileSync(countriesFile, 'utf8'));
const W = 640, H = 378;
const SEA = '#9cc8ec', LAND = '#e4e4dc', NEIGHBOUR = '#f0d898', SELF = '#d02828', BORDER = '#707070';

const geoms = world.objects.countries.geometries;
const features = feature(world, world.objects.countries).features;
const adjacency = neighbors(geoms);

// The biggest polygon of a country decides the view, so that far-off islands and territories
// (Alaska, French Guiana) do not shrink the country to a dot.
function mainPart(f) {
    if (f.geometry.type === 'Polygon') return f;
    let best = null, bestArea = -1;
    for (const coords of f.geometry.coordinates) {
        const part = { type: 'Feature', geometry: { type: 'Polygon', coordinates: coords } };
        const a = d3.geoArea(part);
        if (a > bestArea) { bestArea = a; best = part; }
    }
    return best;
}

// At most this many pixels per radian: about 1600 km across the map, so small countries are
// shown in their region instead of filling the pane.
const MAX_SCALE = 2500;

for (const c of countries) {
    const index = features.findIndex(f => f.id === c.id);
    if (index < 0) throw new Error(`no boundary for ${c.name} (${c.id})`);
    const self = features[index];
    const main = mainPart(self);
    const [lon, lat] = d3.geoCentroid(main);
    const projection = d3.geoAzimuthalEqualArea().rotate([-lon, -lat]).clipAngle(100)
        .fitExtent([[W * 0.2, H * 0.14], [W * 0.8, H * 0.86]], main);
    if (projection.scale() > MAX_SCALE) projection.scale(MAX_SCALE).translate([W / 2, H / 2]);
    projection.clipExtent([[-2, -2], [W + 2, H + 2]]);
    const draw = d3.geoPath(projection).digits(1);
    const near = new Set(adjacency[index]);

    const parts = [`<rect width="${W}" height="${H}" fill="${SEA}"/>`];
    features.forEach((f, i) => {
        if (i === index) return;
        const d = draw(f);
        if (d) parts.push(`<path d="${d}" fill="${near.has(i) ? NEIGHBOUR : LAND}"/>`);
    });
    parts.push(`<path d="${draw(self)}" fill="${SELF}"/>`);
    // A ring around a country too small to see at this scale.
    const [[x0, y0], [x1, y1]] = draw.bounds(main);
    if (x1 - x0 < 14 && y1 - y0 < 14) {
        const [cx, cy] = projection([lon, lat]);
        parts.push(`<circle cx="${cx.toFixed(1)}" cy="${cy.toFixed(1)}" r="12" fill="none" stroke="${SELF}" stroke-width="3"/>`);
    }
    const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="${W}" height="${H}" shape-rendering="crispEdges">
<g stroke="${BORDER}" stroke-width="1" stroke-linejoin="round">
${parts.join('\n')}
</g></svg>\n`;
    writeFileSync(path.join(outDir, `${c.name}.svg`), svg);
}
