#!/usr/bin/env python3
"""A link with delay on loopback, between a client and a server.

    delay_proxy.py LISTEN_PORT SERVER_PORT DELAY_MS COUNT_FILE

Every chunk read on either side is passed on DELAY_MS later (so a request
and its answer cost twice that), in order. The round trips are counted as
the client's turns: each time the client sends after the server last spoke.
The count of all connections so far is written to COUNT_FILE after every
turn, so that a reader can take the difference over one run.
"""
import asyncio
import sys

listen_port, server_port, delay_ms, count_file = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
delay = delay_ms / 1000.0
turns = 0


def write_count():
    with open(count_file + ".tmp", "w") as out:
        out.write(f"{turns}\n")
    import os
    os.replace(count_file + ".tmp", count_file)


async def pump(reader, writer, state, from_client):
    global turns
    loop = asyncio.get_running_loop()
    queue = asyncio.Queue()

    async def deliver():
        while True:
            due, data = await queue.get()
            if data is None:
                break
            wait = due - loop.time()
            if wait > 0:
                await asyncio.sleep(wait)
            writer.write(data)
            await writer.drain()
        writer.close()

    delivering = asyncio.create_task(deliver())
    try:
        while True:
            data = await reader.read(65536)
            if not data:
                break
            if from_client and state["last"] != "client":
                turns += 1
                write_count()
            state["last"] = "client" if from_client else "server"
            await queue.put((loop.time() + delay, data))
    except ConnectionError:
        pass
    await queue.put((0, None))
    try:
        await delivering
    except ConnectionError:
        pass


async def handle(client_reader, client_writer):
    try:
        server_reader, server_writer = await asyncio.open_connection("127.0.0.1", server_port)
    except OSError:
        client_writer.close()
        return
    state = {"last": "server"}
    await asyncio.gather(pump(client_reader, server_writer, state, True),
                         pump(server_reader, client_writer, state, False))


async def main():
    write_count()
    server = await asyncio.start_server(handle, "127.0.0.1", listen_port)
    async with server:
        await server.serve_forever()


asyncio.run(main())
