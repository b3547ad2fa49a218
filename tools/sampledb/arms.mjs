// Draws a placeholder emblem per country as SVG (220x270): a shield in the flag's colours with a
// simple charge or the country's initial. These are not the real coats of arms.
// Usage: node arms.mjs countries.json OUT_DIR
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';

const [countriesFile, outDir] = process.argv.slice(2);
const countries = JSON.parse(readFileSync(countriesFile, 'utf8'));
const W = 220, H = 270, GOLD = '#e8b020', DARK = '#202020';
const SHIELD = 'M10,10 H210 V140 C210,205 160,240 110,262 C60,240 10,205 10,140 Z';

function luminance(hex) {
    const v = parseInt(hex.slice(1), 16);
    return 0.3 * (v >> 16) + 0.59 * ((v >> 8) & 255) + 0.11 * (v & 255);
}

function star(cx, cy, r, points = 5) {
    const p = [];
    for (let i = 0; i < points * 2; i++) {
        const a = Math.PI * i / points - Math.PI / 2, q = i % 2 ? r * 0.4 : r;
        p.push(`${(cx + q * Math.cos(a)).toFixed(1)},${(cy + q * Math.sin(a)).toFixed(1)}`);
    }
    return `<polygon points="${p.join(' ')}"/>`;
}

function charge(kind, ink, initial) {
    switch (kind) {
    case 'cross':
        return `<g fill="${ink}"><rect x="92" y="40" width="36" height="180"/><rect x="40" y="100" width="140" height="36"/></g>`;
    case 'star':
        return `<g fill="${ink}">${star(110, 125, 62)}</g>`;
    case 'sun': {
        let rays = '';
        for (let i = 0; i < 16; i++) {
            const a = Math.PI * i / 8;
            rays += `<line x1="${(110 + 40 * Math.cos(a)).toFixed(1)}" y1="${(125 + 40 * Math.sin(a)).toFixed(1)}" x2="${(110 + 70 * Math.cos(a)).toFixed(1)}" y2="${(125 + 70 * Math.sin(a)).toFixed(1)}"/>`;
        }
        return `<g stroke="${ink}" stroke-width="8">${rays}</g><circle cx="110" cy="125" r="32" fill="${ink}"/>`;
    }
    case 'crown':
        return `<g fill="${ink}"><polygon points="50,170 40,85 80,125 110,70 140,125 180,85 170,170"/><rect x="50" y="178" width="120" height="18"/></g>`;
    case 'tower':
        return `<g fill="${ink}"><polygon points="60,205 60,95 75,95 75,75 95,75 95,95 125,95 125,75 145,75 145,95 160,95 160,205"/></g><rect x="97" y="160" width="26" height="45" rx="13" fill="${DARK}"/>`;
    default: // the initial on a roundel
        return `<circle cx="110" cy="125" r="66" fill="${ink}"/>` +
            `<text x="110" y="160" font-family="DejaVu Sans" font-weight="bold" font-size="100" text-anchor="middle" fill="${DARK}">${initial}</text>`;
    }
}

for (const c of countries) {
    const colors = c.colors;
    // The field: the flag's colours side by side (per pale), two or three of them.
    const n = Math.min(colors.length, 3), band = 200 / n;
    let field = '';
    for (let i = 0; i < n; i++)
        field += `<rect x="${10 + i * band}" y="0" width="${band + 0.5}" height="${H}" fill="${colors[i]}"/>`;
    // The charge stands out in gold, or in dark ink on a gold field.
    const ink = colors.some(col => Math.abs(luminance(col) - luminance(GOLD)) < 25) ? DARK : GOLD;
    const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="${W}" height="${H}" shape-rendering="${c.crisp === false ? 'auto' : 'crispEdges'}">
<defs><clipPath id="s"><path d="${SHIELD}"/></clipPath></defs>
<rect width="${W}" height="${H}" fill="#000080"/>
<g clip-path="url(#s)">${field}${charge(c.charge, ink, c.name[0])}</g>
<path d="${SHIELD}" fill="none" stroke="${GOLD}" stroke-width="6"/>
</svg>\n`;
    writeFileSync(path.join(outDir, `${c.name}.svg`), svg);
}
