// Search: velkor-opt's targets and ranges, its front and its pick.
import { $, keep, options, quote, run_job, shared } from '/common.js';

export function setup_search() {
  const form = $('search-form');
  keep(form, 'velkor-search');
  const command = () => {
    $('o-command').textContent = ['velkor-opt', '--svg', ...options(form)].map(quote).join(' ');
  };
  form.addEventListener('input', command);
  command();
  let last = null;
  form.addEventListener('submit', async (e) => {
    e.preventDefault();
    $('o-use').disabled = true;
    last = await run_job('search', { args: ['--svg', ...options(form)] }, 'o', form);
    $('o-use').disabled = !(last && last.files.includes('velkor-opt-pick.ans'));
  });
  $('o-use').addEventListener('click', async () => {
    const r = await fetch(`/api/jobs/${last.job}/files/velkor-opt-pick.ans`);
    if (!r.ok) return;
    shared.set_answers(await r.text());
    $('design').scrollIntoView();
  });
}
