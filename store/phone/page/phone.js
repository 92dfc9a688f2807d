'use strict';
// The phone's page. Every text from the ledger or the phone goes into the
// page as text (textContent, value), never as markup.
(function () {
  const $ = (id) => document.getElementById(id);
  let csrf = '';
  let incomeItems = [];
  let expenseItems = [];
  let categories = null; // {income: {tree, filed}, expense: …}, null: the ledger has none
  let accountChosen = false; // the account was picked on this page since it loaded

  function show(view) {
    $('pairView').hidden = view !== 'pair';
    $('entryView').hidden = view !== 'entry';
  }

  function say(element, text, kind) {
    element.textContent = text;
    element.className = 'message' + (kind ? ' ' + kind : '');
  }

  function localToday() {
    const d = new Date();
    const two = (n) => String(n).padStart(2, '0');
    return d.getFullYear() + '-' + two(d.getMonth() + 1) + '-' + two(d.getDate());
  }

  async function call(method, path, body) {
    const options = { method: method, credentials: 'same-origin', headers: {} };
    if (body !== undefined) {
      options.headers['Content-Type'] = 'application/json';
      options.headers['X-Ledgora-Csrf'] = csrf;
      options.body = JSON.stringify(body);
    }
    let response;
    try {
      response = await fetch(path, options);
    } catch (e) {
      return { ok: false, status: 0, data: { error: '连不上电脑。请确认电脑上的“手机记账”窗口开着，手机和电脑在同一个网络里。' } };
    }
    let data = {};
    try { data = await response.json(); } catch (e) { data = {}; }
    if (!response.ok && !data.error) data.error = '电脑没有接受这个请求（' + response.status + '）。';
    return { ok: response.ok, status: response.status, data: data };
  }

  function currentKind() {
    return document.querySelector('input[name="kind"]:checked').value;
  }

  function fillItems() {
    const list = $('items');
    list.replaceChildren();
    for (const item of currentKind() === 'income' ? incomeItems : expenseItems) {
      const option = document.createElement('option');
      option.value = item;
      list.appendChild(option);
    }
    $('itemLabel').textContent = currentKind() === 'income' ? '进帐人' : '消费项目';
    fillCategories();
  }

  function option(value, text) {
    const o = document.createElement('option');
    o.value = value;
    o.textContent = text;
    return o;
  }

  // The kind's category tree; an item already filed shows its category,
  // which is changed on the computer, a new one may be filed here.
  function fillCategories() {
    $('categoryField').hidden = !categories;
    if (!categories) return;
    const select = $('category');
    const kind = categories[currentKind()] || { tree: [], filed: {} };
    const picked = select.disabled ? '' : select.value;
    select.replaceChildren(option('', '未分类'));
    for (const c of kind.tree) select.appendChild(option(String(c.id), c.path));
    const filed = Object.prototype.hasOwnProperty.call(kind.filed, $('item').value) ? kind.filed[$('item').value] : null;
    select.disabled = filed !== null;
    select.value = filed !== null ? String(filed) : picked;
    if (select.selectedIndex < 0) select.value = '';
    $('categoryHint').textContent = filed !== null ? '这个项目已归入此分类（要改请在电脑上改）。'
      : '新项目会归入所选的分类。';
  }

  function fillAccounts(accounts) {
    $('accountField').hidden = !accounts;
    if (!accounts) return;
    const select = $('account');
    const picked = select.value;
    select.replaceChildren();
    for (const a of accounts.list) select.appendChild(option(String(a.id), a.name));
    select.value = accountChosen && picked ? picked : String(accounts.chosen);
    if (select.selectedIndex < 0) select.value = String(accounts.chosen);
  }

  function showState(state) {
    csrf = state.csrf || '';
    $('who').textContent = '这部手机：' + state.phone;
    $('monthTitle').textContent = state.year + ' 年 ' + state.month + ' 月';
    $('incomeTotal').textContent = state.incomeTotal;
    $('expenseTotal').textContent = state.expenseTotal;
    incomeItems = state.incomeItems || [];
    expenseItems = state.expenseItems || [];
    categories = state.categories || null;
    fillItems();
    fillAccounts(state.accounts || null);
    const list = $('entries');
    list.replaceChildren();
    for (const e of state.entries) {
      const li = document.createElement('li');
      li.className = e.kind;
      const what = document.createElement('span');
      what.className = 'what';
      what.textContent = e.date + ' ' + (e.kind === 'income' ? '收入' : '支出') + ' ' + e.item;
      if (e.remark) {
        const remark = document.createElement('span');
        remark.className = 'remark';
        remark.textContent = e.remark;
        what.appendChild(remark);
      }
      const amount = document.createElement('span');
      amount.className = 'amount';
      amount.textContent = (e.kind === 'income' ? '+' : '-') + e.amount;
      li.append(what, amount);
      list.appendChild(li);
    }
    $('noEntries').hidden = state.entries.length > 0;
    $('takeBackButton').disabled = !state.canTakeBack;
    if (!$('date').value) $('date').value = localToday();
    show('entry');
  }

  async function load() {
    const result = await call('GET', '/api/state');
    if (result.ok) {
      showState(result.data);
      return;
    }
    if (result.status === 401) {
      const code = new URLSearchParams(location.search).get('code');
      if (code) $('pairCode').value = code;
      show('pair');
      return;
    }
    show('pair');
    say($('pairMessage'), result.data.error, 'error');
  }

  $('pairForm').addEventListener('submit', async (event) => {
    event.preventDefault();
    $('pairButton').disabled = true;
    say($('pairMessage'), '正在配对…');
    const result = await call('POST', '/api/pair', { code: $('pairCode').value, name: $('pairName').value });
    $('pairButton').disabled = false;
    if (!result.ok) {
      say($('pairMessage'), result.data.error, 'error');
      return;
    }
    say($('pairMessage'), '');
    history.replaceState(null, '', '/');
    await load();
    say($('entryMessage'), '配对成功，可以记账了。', 'ok');
  });

  for (const radio of document.querySelectorAll('input[name="kind"]'))
    radio.addEventListener('change', fillItems);
  $('item').addEventListener('input', fillCategories);
  $('account').addEventListener('change', () => { accountChosen = true; });

  $('entryForm').addEventListener('submit', async (event) => {
    event.preventDefault();
    const button = $('saveButton');
    button.disabled = true;
    say($('entryMessage'), '正在保存…');
    const entry = {
      kind: currentKind(), amount: $('amount').value, date: $('date').value,
      item: $('item').value, remark: $('remark').value,
    };
    // Ids only; the computer looks each up in the ledger.
    if (categories && !$('category').disabled && $('category').value) entry.category = Number($('category').value);
    if (!$('accountField').hidden && $('account').value) entry.account = Number($('account').value);
    const result = await call('POST', '/api/entry', entry);
    button.disabled = false;
    if (!result.ok) {
      // What was typed stays, so that it can be sent again.
      say($('entryMessage'), '没有保存：' + result.data.error.replace(/^没有保存：/, ''), 'error');
      return;
    }
    $('amount').value = '';
    $('item').value = '';
    $('remark').value = '';
    $('category').value = '';
    showState(result.data);
    say($('entryMessage'), '已保存：' + entry.date + ' ' + entry.item + ' ' + entry.amount, 'ok');
    $('amount').focus();
  });

  $('takeBackButton').addEventListener('click', async () => {
    if (!confirm('撤回这部手机记的上一笔账吗？')) return;
    const result = await call('POST', '/api/takeback', {});
    if (!result.ok) {
      say($('entryMessage'), result.data.error, 'error');
      return;
    }
    showState(result.data);
    say($('entryMessage'), '已撤回上一笔。', 'ok');
  });

  load();
})();
