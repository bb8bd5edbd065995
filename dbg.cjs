const puppeteer=require('puppeteer-core');
(async()=>{const b=await puppeteer.launch({executablePath:'/usr/bin/chromium',headless:true,args:['--no-sandbox','--autoplay-policy=no-user-gesture-required']});const p=await b.newPage();
p.on('console',m=>console.log('console:',m.text()));p.on('pageerror',e=>console.log('err',e.message));
await p.goto('http://127.0.0.1:38112/teacher');await p.type('input[name="password"]','password1');await Promise.all([p.waitForNavigation(),p.click('form[action="/teacher/login"] button')]);
await p.type('input[name="name"]','C');await Promise.all([p.waitForNavigation(),p.click('form[action="/teacher/classes"] button')]);const code=p.url().split('/').pop();
await p.goto('http://127.0.0.1:38112/c/'+code+'?lang=ENGLISH');
await p.waitForFunction(()=>Module.parlasoWaits>0,{timeout:30000});
await p.keyboard.type('ANNA');await p.keyboard.press('Enter');await p.waitForFunction(()=>Module.parlasoWaits>1);
await p.keyboard.type('SMITH');await p.keyboard.press('Enter');
for(let i=0;i<10;i++){await new Promise(r=>setTimeout(r,1000));console.log(JSON.stringify(await p.evaluate(()=>[Module.parlasoClass,Module.parlasoWaits,FS.readdir(Module.parlasoSync.saveDir)])));}
await b.close();})();
