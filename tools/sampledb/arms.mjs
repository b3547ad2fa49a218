// Writes every country's emblem, as large as credits.json says, as one SVG file: the coat of arms drawn in arms/ISO.svg,
// with the charges it names from arms/charges.svg copied into it; or, for a country whose arms are
// not drawn there, a plain shield in the colours of its flag, with no charge, so that it cannot be
// taken for the real arms (its description says that the emblem is a placeholder).
// Usage: node arms.mjs countries.json credits.json OUT_DIR
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';

const [countriesFile, creditsFile, outDir] = process.argv.slice(2);
const here = path.dirname(new URL(import.meta.url).pathname);
const countries = JSON.parse(readFileSync(countriesFile, 'utf8'));
const { width: W, height: H } = JSON.parse(readFileSync(creditsFile, 'utf8')).emblem;
const GOLD = '#e8b020';
const charges = readFileSync(path.join(here, 'arms', 'charges.svg'), 'utf8').match(/<defs>[\s\S]*<\/defs>/)[0];
const SHIELD = 'M20,20 H240 V170 C240,245 185,285 130,305 C75,285 20,245 20,170 Z';

for (const c of countries) {
    const drawn = path.join(here, 'arms', `${c.iso2}.svg`);
    if (existsSync(drawn)) {
        const size = readFileSync(drawn, 'utf8').match(/<svg[^>]*\swidth="(\d+)"[^>]*\sheight="(\d+)"/);
        if (!size || +size[1] !== W || +size[2] !== H)
            throw new Error(`${drawn}: the drawing is not ${W} x ${H}`);
        const svg = readFileSync(drawn, 'utf8').replaceAll('charges.svg#', '#')
            .replace(/<svg[^>]*>/, open => `${open}\n${charges}`);
        writeFileSync(path.join(outDir, `${c.name}.svg`), svg);
        continue;
    }
    // The field: the flag's colours side by side (per pale), two or three of them.
    const n = Math.min(c.colors.length, 3), band = 220 / n;
    let field = '';
    for (let i = 0; i < n; i++)
        field += `<rect x="${20 + i * band}" y="0" width="${band + 0.5}" height="${H}" fill="${c.colors[i]}"/>`;
    const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="${W}" height="${H}">
<defs><clipPath id="s"><path d="${SHIELD}"/></clipPath></defs>
<rect width="${W}" height="${H}" fill="#000080"/>
<g clip-path="url(#s)">${field}</g>
<path d="${SHIELD}" fill="none" stroke="${GOLD}" stroke-width="6"/>
</svg>\n`;
    writeFileSync(path.join(outDir, `${c.name}.svg`), svg);
}
