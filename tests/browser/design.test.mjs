// Design: a user fills the dialogue's form, reads velkor's report, downloads
// it, sees a wrong value named next to its input, and finds the entries
// again after a reload.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { start, design_worked, velkor_report, section, until, WORKED } from './lib.mjs';

test('the worked example gives velkor report byte for byte', async () => {
  const s = await start();
  try {
    const { page } = s;
    const d = section(page, 'Design');
    await design_worked(page);
    const shown = await d.getByLabel('Report', { exact: true }).textContent();
    assert.equal(shown, velkor_report(s.tmp, WORKED));
    assert.equal(await d.getByLabel('Answer file', { exact: true }).inputValue(), WORKED);
    assert.match(await page.locator('#d-command').textContent(), /^velkor velkor\.answers$/);

    const [download] = await Promise.all([
      page.waitForEvent('download'), d.getByRole('link', { name: 'velkor.out' }).click()]);
    assert.equal(readFileSync(await download.path(), 'utf8'), shown);

    // A second task after the first: the phase centres.
    await d.getByRole('button', { name: 'Add a task' }).click();
    const second = d.getByRole('group', { name: 'Task 2' });
    await second.getByLabel('Task', { exact: true }).selectOption({ label: '5 Phase Center' });
    await second.getByLabel('Frequency (MHz) Start,Stop,Step').fill('100,200,25');
    await second.getByLabel('Frequency (MHz) Start,Stop,Step').press('Tab');
    const two = WORKED.replace('\n0\n', '\n5\n100 200 25\n0\n');
    assert.equal(await d.getByLabel('Answer file', { exact: true }).inputValue(), two);
    await d.getByRole('button', { name: 'Design', exact: true }).click();
    await d.getByLabel('Report', { exact: true }).filter({ hasText: 'Phase Center' }).waitFor();
    assert.equal(await d.getByLabel('Report', { exact: true }).textContent(), velkor_report(s.tmp, two));
    await d.getByRole('button', { name: 'Remove the last task' }).click();

    await d.getByLabel('Scaling Factor (.LT. 1)').fill('0.9O');
    await d.getByLabel('Scaling Factor (.LT. 1)').press('Tab');
    assert.equal(await page.locator('#d-tau-error').textContent(), "'0.9O' is not a real number");
    // velkor's own message for an answer file it cannot use, beside it.
    await d.getByLabel('Answer file', { exact: true }).fill('100 200\n4\nabc\n');
    await d.getByRole('button', { name: 'Design', exact: true }).click();
    await page.locator('#d-answers-error').filter({ hasText: 'input syntax error' }).waitFor();

    // An answer file opened fills the form and is what runs.
    await d.getByLabel('Open an answer file').setInputFiles({
      name: 'tour.answers', mimeType: 'text/plain',
      buffer: Buffer.from(WORKED.replace('100 200', '50 150').replace('\n12\n', '\n9\n')) });
    await until(async () => await d.getByLabel('Lower Frequency (MHz)').inputValue() === '50');
    assert.equal(await d.getByLabel('Number of Elements', { exact: true }).inputValue(), '9');
    await d.getByRole('button', { name: 'Design', exact: true }).click();
    await d.getByLabel('Report', { exact: true }).filter({ hasText: '50.00    150.00' }).waitFor();

    await d.getByLabel('Number of Elements', { exact: true }).fill('14');
    await page.reload();
    assert.equal(await d.getByLabel('Number of Elements', { exact: true }).inputValue(), '14');
    assert.equal(await d.getByLabel('Lower Frequency (MHz)').inputValue(), '50');
    // The one refusal asked for above is the only error the console saw.
    assert.deepEqual(s.problems.filter((p) => !/status of 400/.test(p)), []);
  } finally {
    assert.deepEqual(await s.stop(), []);
  }
});
