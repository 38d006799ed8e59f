// Build: a user designs the worked example and gets the cut list, the
// drilling table, the drawing and the PDF.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { start, design_worked, section } from './lib.mjs';

test('the worked example gives the sheet, its drawing and its PDF', async () => {
  const s = await start();
  try {
    const { page } = s;
    await design_worked(page);
    const b = section(page, 'Build');
    await b.getByLabel('Boom tubes (--boom)').fill('15mm,square');
    await b.getByRole('button', { name: 'Build', exact: true }).click();
    const sheet = b.getByLabel('Build sheet');
    await sheet.filter({ hasText: /drill/i }).waitFor({ timeout: 60000 });
    await b.getByRole('img', { name: 'build', exact: true }).waitFor();
    const [download] = await Promise.all([
      page.waitForEvent('download'), b.getByRole('link', { name: 'velkor-build-build.pdf' }).click()]);
    assert.equal(readFileSync(await download.path()).subarray(0, 4).toString(), '%PDF');
    assert.equal(await page.locator('#b-command').textContent(),
      'velkor-build velkor.out --svg --pdf --boom 15mm,square --unit mm');
    assert.deepEqual(s.problems, []);
  } finally {
    assert.deepEqual(await s.stop(), []);
  }
});
