// A camera made with Node's http module, whose parser refuses what strict
// servers refuse (bare LF line ends). It serves a JPEG file with a Basic
// login and Last-Modified, written in pieces without a length (so it goes
// out chunked), an MJPEG stream of the same file, and /stats: how many
// connections it took and how many challenges it sent.
'use strict';
const http = require('http');
const fs = require('fs');

const [port, file, user, password] = process.argv.slice(2);
const expected = 'Basic ' + Buffer.from(user + ':' + password, 'utf8').toString('base64');
let connections = 0;
let challenges = 0;
let badRequests = 0;

const server = http.createServer((req, res) => {
    if (req.url === '/stats') {
        res.setHeader('Content-Type', 'application/json');
        res.end(JSON.stringify({connections, challenges, badRequests}));
        return;
    }
    if (req.headers.authorization !== expected) {
        challenges++;
        res.statusCode = 401;
        res.setHeader('WWW-Authenticate', 'Basic realm="node cam", charset="UTF-8"');
        res.end('login');
        return;
    }
    if (req.url === '/cam.jpg') {
        const stat = fs.statSync(file);
        const modified = stat.mtime.toUTCString();
        if (req.headers['if-modified-since'] === modified) {
            res.statusCode = 304;
            res.end();
            return;
        }
        const body = fs.readFileSync(file);
        res.setHeader('Content-Type', 'image/jpeg');
        res.setHeader('Last-Modified', modified);
        const half = Math.floor(body.length / 2);
        res.write(body.subarray(0, half));
        setTimeout(() => res.end(body.subarray(half)), 5);
        return;
    }
    if (req.url === '/stream.mjpg') {
        res.setHeader('Content-Type', 'multipart/x-mixed-replace; boundary=nodeframe');
        const send = () => {
            const body = fs.readFileSync(file);
            res.write('--nodeframe\r\nContent-Type: image/jpeg\r\nContent-Length: ' +
                      body.length + '\r\n\r\n');
            res.write(body);
            res.write('\r\n');
        };
        send();
        const timer = setInterval(send, 40);
        req.on('close', () => clearInterval(timer));
        return;
    }
    res.statusCode = 404;
    res.end();
});
server.on('connection', () => connections++);
server.on('clientError', (err, socket) => {
    badRequests++;
    socket.end('HTTP/1.1 400 Bad Request\r\n\r\n');
});
server.listen(Number(port), '127.0.0.1', () => console.log('listening'));
